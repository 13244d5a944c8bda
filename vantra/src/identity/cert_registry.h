// Finding a holder's certificate chain by name. The address book will be one registry (its
// documents' "Certificate" items); until then there are an in-memory registry and one over
// certificate files: every "*.vcert" file of a folder (by default "certs" in the data directory)
// holds one chain in text form ("vcert1:" + base64). What a registry gives is only a claim:
// verify it (lookupVerified) before trusting a key from it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "identity/chain_verify.h"

namespace vantra::identity {

class CertificateRegistry {
  public:
    virtual ~CertificateRegistry() = default;
    // The chain whose holder has that name (without regard to case). VERR_ID_CERT_NOT_FOUND
    // when none has, VERR_ID_CERT_AMBIGUOUS when different chains have.
    virtual VSTATUS lookup(std::string_view name, CertificateChain &out) const = 0;
};

class MemoryCertificateRegistry : public CertificateRegistry {
  public:
    void add(CertificateChain chain) { chains_.push_back(std::move(chain)); }
    VSTATUS lookup(std::string_view name, CertificateChain &out) const override;

  private:
    std::vector<CertificateChain> chains_;
};

class FileCertificateRegistry : public CertificateRegistry {
  public:
    explicit FileCertificateRegistry(std::string directory) : directory_(std::move(directory)) {}
    // "certs" in the data directory; empty when the platform has no data directory.
    static std::string defaultDirectory();

    // Files that cannot be read or are not certificate files are passed over.
    VSTATUS lookup(std::string_view name, CertificateChain &out) const override;

    // Writes the chain as "<hash of the lower-case name>.vcert" (created with the folder when
    // missing; atomically). VERR_EXISTS when that file exists and `overwrite` is false.
    VSTATUS store(const CertificateChain &chain, bool overwrite) const;

  private:
    std::string directory_;
};

// Looks the name up and verifies the chain against `trusted` at `at`; VERR_ID_BAD_CERT when the
// chain found names someone else.
VSTATUS lookupVerified(const CertificateRegistry &registry, std::string_view name,
                       const TrustedCertifier &trusted, const TIMEDATE &at, CertificateChain &out);

}  // namespace vantra::identity
