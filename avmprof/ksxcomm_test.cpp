// The entry points: the message procedure's table, the class-control dispatch against the engine
// host, and the class as the engine sees it registered.
#include <cstring>

#include "extension_test_fixture.h"
#include "ksxapplx.h"
#include "ksxbase.h"
#include "ksxsess.h"

namespace avmprof_test {
namespace {

// Needs no engine instance, because the messages sent here only read constants or fill the
// structure passed in.
TEST(EntryPoints, MainEntryPointAndMessageTable) {
    KSXMAININFO info{};
    MainEntryPoint(&info, nullptr);
    EXPECT_EQ(info.version, 0x00020000u);
    EXPECT_EQ(info.msgProc, &KSXMsgProc);

    // Each row holds a message, its two parameters and the expected result. Messages 1, 2, 3 and
    // 11 are absent because their parameters are addresses. Rows 7/0, 7/1 and 7/2 walk over the
    // end of the class ids 27 and 28. Messages 9, 10 and 4096 also print a failed check outside
    // Windows, which does not fail the test.
    const struct {
        uint32_t message;
        KSADTMSGPARAM param1, param2;
        intptr_t result;
    } rows[] = {
        {0, 0, 0, 0},  {0, 5, 0, 0},     {0, 11, 0, 0},   {0, 4096, 0, 0}, {0, 6, 0, 2},
        {0, 12, 0, 2}, {4, 0, 3, 1},     {5, 0, 0, 1},    {6, 0, 0, 2},    {7, 0, 0, 27},
        {7, 1, 0, 28}, {7, 2, 0, 1},     {8, 0, 0, -1},   {9, 0, 0, -1},   {10, 0, 0, -1},
        {4096, 0, 0, -1}, {12, 0, 0, -1}, {260, 0, 0, -1},
    };
    for (const auto &row : rows)
        EXPECT_EQ(KSXMsgProc(row.message, row.param1, row.param2), row.result)
            << "message " << row.message << " (" << row.param1 << ", " << row.param2 << ")";
    EXPECT_EQ(KSXMsgProc(4, 0, 1), reinterpret_cast<intptr_t>(&MainEntryPoint));
    EXPECT_EQ(KSXMsgProc(4, 0, 2), reinterpret_cast<intptr_t>(&KSXClassControl));

    KSXMAININFO version{};
    EXPECT_EQ(KSXMsgProc(1, reinterpret_cast<KSADTMSGPARAM>(&version), 0), 0);
    EXPECT_EQ(version.version, 0x00020000u);
}

TEST(EntryPoints, LibraryNameKeepsAtMost256Characters) {
    const std::string longName(300, 'n');
    EXPECT_EQ(KSXMsgProc(11, reinterpret_cast<KSADTMSGPARAM>(longName.c_str()), 0), 0);
    EXPECT_EQ(std::string(KSXGetDLLName()), longName.substr(0, 256));
    // A short name after a long one shows that nothing of the earlier 256 characters remains.
    EXPECT_EQ(KSXMsgProc(11, reinterpret_cast<KSADTMSGPARAM>("avmprof"), 0), 0);
    EXPECT_STREQ(KSXGetDLLName(), "avmprof");
    EXPECT_STREQ(KSXGetVersionString(), "2.0.0.0A");
    EXPECT_EQ(KSXGetVersion().words[0], 0x00020000u);
    EXPECT_EQ(KSXGetVersion().words[1], 2u);
}

TEST_F(ExtensionTest, RegistrationAsTheEngineRecordsIt) {
    // The lookup uses lower case, while the recorded name keeps its capital letter.
    const auto *cls = host_->findClass("documentprofile");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->name, "Documentprofile");
    EXPECT_EQ(cls->classId, 28);
    EXPECT_EQ(cls->parentId, 0);
    EXPECT_EQ(cls->version, 100u);
    EXPECT_EQ(cls->callerWord, 0);
    // These two words are the last arguments RegisterClientClasses passes, 0 and 1.
    EXPECT_EQ(cls->callerWords[0], 0u);
    EXPECT_EQ(cls->callerWords[1], 1u);
    EXPECT_EQ(cls->libraryName, "avmprof");
    // Class id 28 is 0x1C, so the base plus offset behind this value is 0xC1A63A01.
    EXPECT_EQ(cls->guid.data1, 0xC1A63A1Du);
    EXPECT_EQ(cls->guid.data2, 0x4E7B);
    EXPECT_EQ(cls->classControl, &KSXClassControl);
    EXPECT_EQ(host_->classes().size(), 1u);  // the session class is known by its GUID alone

    ASSERT_EQ(cls->properties.size(), 2u);
    EXPECT_EQ(cls->properties[0].name, "Fieldcount");
    // The engine's member ids are the name ids: properties take 23501 and 23502, and the methods
    // go on from 23503.
    EXPECT_EQ(cls->properties[0].id, 23501u);
    EXPECT_EQ(cls->properties[1].name, "State");
    EXPECT_EQ(cls->properties[1].id, 23502u);
    for (const auto &property : cls->properties) {
        EXPECT_EQ(property.words[0], 1u);
        EXPECT_EQ(property.words[1], 1u);
        EXPECT_EQ(property.words[2], 0u);
    }

    // The type lists are written out in full, one entry longer than the value in the extension's
    // method table. Only New carries the flags 0x0030.
    const struct {
        const char *name;
        uint32_t id;
        std::vector<uint32_t> types;
        uint16_t flags;
    } methods[] = {
        {"New", 23503, {0x001C8209, 0xFFFF8209, 0x0806, 0x0806, 0x0806}, 0x0030},
        {"Isfieldrequired", 23504, {0x0801, 0xFFFF8209, 0x0801}, 0x0020},
        {"Fieldname", 23505, {0x0806, 0xFFFF8209, 0x0801}, 0x0020},
        {"Defaultvalue", 23506, {0x0806, 0xFFFF8209, 0x0801}, 0x0020},
        {"Usenames", 23507, {0x0801, 0xFFFF8209, 0x0801}, 0x0020},
        {"Fieldtype", 23508, {0x0801, 0xFFFF8209, 0x0801}, 0x0020},
        {"Allownewkeywords", 23509, {0x0801, 0xFFFF8209, 0x0801}, 0x0020},
        {"Keywordcount", 23510, {0x0801, 0xFFFF8209, 0x0801}, 0x0020},
        {"Keywordvalue", 23511, {0x0806, 0xFFFF8209, 0x0801, 0x0801}, 0x0020},
    };
    ASSERT_EQ(cls->methods.size(), std::size(methods));
    // Compared by position, so a changed order in the extension's method table fails here as well.
    for (std::size_t i = 0; i < std::size(methods); ++i) {
        EXPECT_EQ(cls->methods[i].name, methods[i].name);
        EXPECT_EQ(cls->methods[i].id, methods[i].id) << methods[i].name;
        EXPECT_EQ(cls->methods[i].argumentTypes, methods[i].types) << methods[i].name;
        EXPECT_EQ(cls->methods[i].flags, methods[i].flags) << methods[i].name;
    }
    EXPECT_TRUE(cls->events.empty());
    // The extension freed its descriptor copies right after the call.
    EXPECT_EQ(host_->live().blocks, 0u);
}

TEST_F(ExtensionTest, GuidTableCarriesEachClassId) {
    // The table is indexed by class id. It also holds entries for classes that are not the
    // extension's own, such as 1, 20 and 26.
    const KSGUID *table = KSXGetClassIDTable();
    EXPECT_EQ(table[0].data1, 0u);
    EXPECT_EQ(table[1].data1, 0x6D4E5201u);
    EXPECT_EQ(table[20].data1, 0x6D4E521Eu);  // the form class
    EXPECT_EQ(table[26].data1, 0x6D4E521Au);
    EXPECT_EQ(table[26].data4[7], 0x61);
    // Only 27 and 28 are the extension's own: their first GUID word gives back the id once base
    // and offset are subtracted, the same calculation KSXClassControl makes.
    for (uint16_t id : {uint16_t{27}, uint16_t{28}}) {
        EXPECT_EQ(table[id].data1 - (KSXGetGUIDBase() + KSXGetGUIDOffset()), id);
        EXPECT_EQ(KSXGetFullClassID(id), &table[id]);
        EXPECT_EQ(table[id].data4[7], 0x1C);
    }
    // One id below and one above the extension's range: both give null, although the table does
    // have an entry 26.
    EXPECT_EQ(KSXGetFullClassID(26), nullptr);
    EXPECT_EQ(KSXGetFullClassID(29), nullptr);
}

// An engine error inside the registration comes back through the trap as the message's result.
TEST_F(ExtensionTest, EngineErrorDuringRegistrationReturnsTheTrapStatus) {
    try {
        // The other library name makes no difference, because the class itself is already known to
        // this host. The error is raised inside registerClass and leaves through the trap.
        host_->attachExtension(MainEntryPoint, "avmprof-again");
        FAIL() << "a second registration of the class must fail";
    } catch (const ScriptError &error) {
        EXPECT_NE(std::string(error.what()).find("already registered"), std::string::npos) << error.what();
    }
    // The value 181 is the trap's status, which registerUnderTrap returned as the result of
    // message 2.
    EXPECT_EQ(host_->lastLoadResult(), 181);
    EXPECT_EQ(host_->classes().size(), 1u);
    // The instance still works after the trapped error.
    const uint32_t profile = newProfile("Sub", "", "none.vsf");
    EXPECT_EQ(host_->getProperty(profile, "State").integer, 0);
    host_->releaseObject(profile);
}

// A probe for the requests a Documentprofile object answers with the base's defaults.
class EnumerationProbe : public KSXBase {
public:
    explicit EnumerationProbe(KSsKsxInstance *instance) : KSXBase("probe", instance, 28) {}
    uint16_t KSXDispatchMethod(KSADTMSGMETHOD *) override { return 0; }
    // The base's default answers 18, which KSXClassControl passes on unchanged. Answering 0 is
    // what lets the test see the change to 57.
    uint16_t KSXEnumMemberEnd(KSsKsxInstance *, KSADTMSGPARAM) override { return 0; }
};

TEST_F(ExtensionTest, ClassControlDispatch) {
    const uint32_t profile = newProfile("Sub", "", "none.vsf");
    const KSADTINSTDESC *descriptor = host_->descriptorOf(profile);
    ASSERT_NE(descriptor, nullptr);
    KSXBase *object = KSXBase::FromInterfacePtr(descriptor->object);
    EXPECT_EQ(object->RefCount(), 1);  // the host's reference

    // The 18s are mostly the base's refusals for binding, collections and enumeration. Messages
    // 381 and 391 are the two ends of the range refused without asking the object, and 392 is the
    // first one past it. Message 279 stays 18 because only a 0 is turned into 57.
    const struct {
        uint32_t message;
        KSADTMSGPARAM parameter;
        uint16_t status;
    } rows[] = {
        {259, 0, 18}, {270, 0, 18}, {260, 0, 0},  {266, 0, 0},  {267, 0, 0},  {271, 0, 18},
        {272, 0, 18}, {273, 0, 18}, {274, 0, 18}, {275, 0, 0},  {276, 0, 0},  {277, 0, 18},
        {278, 0, 18}, {279, 0, 18}, {381, 0, 18}, {391, 0, 18}, {392, 0, 0},
    };
    for (const auto &row : rows)
        EXPECT_EQ(host_->classControl(profile, row.message, row.parameter), row.status)
            << "message " << row.message;

    // The count goes from 1 to 2 and back. It never reaches 0 here, so the object stays alive for
    // the checks that follow.
    EXPECT_EQ(host_->classControl(profile, KSADT_ADDREF, 0), 0);
    EXPECT_EQ(object->RefCount(), 2);
    EXPECT_EQ(host_->classControl(profile, KSADT_DROPREF, 0), 0);
    EXPECT_EQ(object->RefCount(), 1);
    // Documentprofile objects take every event as bit 0.
    EXPECT_EQ(host_->classControl(profile, 268, 7), 0);
    EXPECT_EQ(object->EventMask(), 1);
    EXPECT_EQ(host_->classControl(profile, 269, 7), 0);
    EXPECT_EQ(object->EventMask(), 0);

    // Without an object.
    KSADTINSTDESC none{};
    // The class id is checked even when there is no object, so the descriptor needs a valid GUID
    // to avoid a failed check in the output.
    none.classId = *KSXGetFullClassID(28);
    for (uint32_t message : {277u, 278u, 260u, 265u})
        EXPECT_EQ(KSXClassControl(host_->raw(), message, &none, 0), 18) << message;
    EXPECT_EQ(KSXClassControl(host_->raw(), 279, &none, 0), 57);

    // An enumeration end that answers 0 becomes 57.
    auto *probe = new (host_->raw()) EnumerationProbe(host_->raw());
    KSADTINSTDESC probed = none;
    // This has to be the interface pointer, since KSXClassControl converts it back with
    // FromInterfacePtr.
    probed.object = probe->GetInterfacePtr();
    EXPECT_EQ(KSXClassControl(host_->raw(), 279, &probed, 0), 57);
    EXPECT_EQ(KSXClassControl(host_->raw(), KSADT_DELETE, &probed, 0), 0);

    // The last reference drop destroys the object; the engine is told.
    host_->releaseObject(profile);
    EXPECT_EQ(host_->live().objects, 0u);
    expectNothingLeft();
}

TEST_F(ExtensionTest, SessionsOnePerInstanceNeverDroppedByReferences) {
    const uint32_t first = newProfile("Sub", "", "none.vsf");
    const uint32_t second = newProfile("Sub", "", "none.vsf");
    auto *session = static_cast<KSXKsiSession *>(KSXFindSession(host_->raw(), KSXOBJ_SESSION));
    ASSERT_NE(session, nullptr);
    // Both objects hang on the one session of their instance.
    EXPECT_EQ(session->DocumentProfiles()->CountNodes(), 2);
    // A null instance gives the head of the list without comparing the type.
    EXPECT_EQ(KSXFindSession(nullptr, KSXOBJ_SESSION), gListHead);

    KSADTINSTDESC descriptor{};
    descriptor.object = session->GetInterfacePtr();
    descriptor.classId = *KSXGetFullClassID(27);
    // Three drops would destroy an ordinary object with few references; the session is exempt by
    // its class id 27, so it must still be found afterwards.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(KSXClassControl(host_->raw(), KSADT_DROPREF, &descriptor, 0), 0);
    EXPECT_EQ(KSXFindSession(host_->raw(), KSXOBJ_SESSION), session);

    // A second instance gets its own session, at the head of the list.
    EngineInstance other;
    other.attachExtension(MainEntryPoint, "avmprof");
    const uint32_t third = other.newObject("Documentprofile", {Value::ofText("S"), Value::ofText(""), Value::ofText("x.vsf")});
    KSXBase *otherSession = KSXFindSession(other.raw(), KSXOBJ_SESSION);
    ASSERT_NE(otherSession, nullptr);
    EXPECT_NE(otherSession, session);
    EXPECT_EQ(gListHead, otherSession);
    // New sessions go in front, so the older one follows the newer.
    EXPECT_EQ(otherSession->GetNext(), session);
    other.releaseObject(third);
    other.end();
    // Ending the second instance takes its session out of the list and makes the first one the
    // head again.
    EXPECT_EQ(gListHead, session);

    // Ending the instance deletes the objects its scripts still hold, and the session.
    (void)first;
    (void)second;
    expectNothingLeft();
    EXPECT_EQ(KSXFindSession(host_->raw(), KSXOBJ_SESSION), nullptr);
}

TEST_F(ExtensionTest, CreateForAnotherClassMakesTheSessionAndFails) {
    KSADTINSTDESC descriptor{};
    // Class 27 is the session class, which cannot be created by request: the call fails with 23,
    // yet the session it needs on the way has been made and stays.
    descriptor.classId = *KSXGetFullClassID(27);
    KSADTMSGCREATE message{};
    EXPECT_EQ(CreateClientObjects(host_->raw(), &descriptor, reinterpret_cast<KSADTMSGPARAM>(&message)), 23);
    EXPECT_NE(KSXFindSession(host_->raw(), KSXOBJ_SESSION), nullptr);
    // The same failure seen through KSXClassControl, where 23 has become 1.
    EXPECT_EQ(KSXClassControl(host_->raw(), KSADT_CREATE, &descriptor, reinterpret_cast<KSADTMSGPARAM>(&message)), 1);
    EXPECT_EQ(descriptor.object, nullptr);
    expectNothingLeft();
}

TEST_F(ExtensionTest, NewWithMissingArgumentsFailsAndLeavesNothing) {
    const struct {
        const char *subform, *server, *database;
        bool created;
    } rows[] = {
        {"Sub", "", "none.vsf", true},   // an empty server is this machine
        {"", "", "none.vsf", false},     // no subform
        {"Sub", "", "", false},          // no database
    };
    for (const auto &row : rows) {
        bool created = true;
        try {
            // A created object is released at once, so each row starts without objects from the
            // one before. A ScriptError counts as not created.
            host_->releaseObject(newProfile(row.subform, row.server, row.database));
        } catch (const ScriptError &) {
            created = false;
        }
        EXPECT_EQ(created, row.created) << row.subform << "/" << row.database;
    }
    // An argument of the wrong type, an integer for the server, must fail as well.
    EXPECT_THROW(host_->newObject("Documentprofile", {Value::ofText("Sub"), Value::ofInteger(1), Value::ofText("x")}),
                 ScriptError);
    expectNothingLeft();
}

}  // namespace
}  // namespace avmprof_test
