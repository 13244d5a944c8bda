/*
 * Builds a new ID entirely in memory: a default or requested expiry, a fresh key pair, a
 * certificate signed by the new key itself or by the certifier's key, and finally the encoded file
 * bytes. The certificate must have its names, dates and issuer set before it is signed, and its
 * chain must be complete before encoding. Nothing is written to disk here; the bytes go back to
 * the caller.
 */
#include "identity/issue_id.h"

#include "identity/id_names.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::identity {

TIMEDATE defaultExpiry(uint16_t kind, const TIMEDATE &now) {
    TIMEDATE expiry = now;
    const int years = kind == VSEC_IDKIND_ORGANISATION ? 30 : kind == VSEC_IDKIND_UNIT ? 10 : 2;
    // Whole calendar years are added, so a user ID made on 2026-03-15 ends on 2028-03-15.
    TimeDateAdjust(&expiry, 0, 0, 0, 0, 0, years);
    return expiry;
}

VSTATUS issueId(const NewIdRequest &request, const SecretBytes &passwordDigest, IdPublic &pub,
                std::vector<unsigned char> &fileBytes) {
    TIMEDATE now;
    OSCurrentTIMEDATE(&now);
    // An expiry equal to the present moment is refused as well.
    if (!fullStamp(request.notAfter) || TimeDateCompare(&request.notAfter, &now) <= 0)
        return VERR_TIME_INVALID;

    Certificate cert;
    cert.kind = request.kind;
    cert.subject = request.name;
    cert.notBefore = now;
    cert.notAfter = request.notAfter;

    IdSecrets secrets;
    if (VSTATUS status = generateKeys(secrets, cert); status != VNOERROR) return status;

    IdPublic made;
    made.kind = request.kind;
    made.flags = VREG_IDFLAG_HIERARCHICAL;
    if (request.hasPassword) made.flags |= VREG_IDFLAG_PASSWORD;
    if (cert.isCertifier()) made.flags |= VREG_IDFLAG_CERTIFIER;

    if (request.certifier == nullptr) {
        if (request.kind != VSEC_IDKIND_ORGANISATION) return VERR_ID_NOT_CERTIFIER;
        cert.issuer = cert.subject;
        if (VSTATUS status = signCertificate(cert, secrets.signSecret.bytes()); status != VNOERROR)
            return status;
        made.chain.certificates.push_back(std::move(cert));
    } else {
        const OpenedId &certifier = *request.certifier;
        if (!certifier.certificate().isCertifier()) return VERR_ID_NOT_CERTIFIER;
        if (!certifier.certificate().validAt(now)) return VERR_ID_EXPIRED;
        if (!isBelow(cert.subject, certifier.name())) return VERR_ID_NAME_SCOPE;
        // The new chain is the certifier's plus one certificate, so a certifier already at the
        // limit cannot issue.
        if (certifier.pub.chain.certificates.size() >= kMaxChainLength) return VERR_ID_NAME_SCOPE;
        cert.issuer = certifier.name();
        if (VSTATUS status = signCertificate(cert, certifier.secrets.signSecret.bytes());
            status != VNOERROR)
            return status;
        made.chain.certificates.push_back(std::move(cert));
        // Holder first, then upwards: user, unit, organisation.
        for (const Certificate &above : certifier.pub.chain.certificates)
            made.chain.certificates.push_back(above);
    }
    if (VSTATUS status = encodeIdFile(made, secrets, passwordDigest, request.limits, fileBytes);
        status != VNOERROR)
        return status;
    // Assigned last, so a failed call leaves `pub` as it was.
    pub = std::move(made);
    return VNOERROR;
}

}  // namespace vantra::identity
