// vtool commands: each takes the arguments after its own name.
#pragma once

#include "vantra/vtypes.h"

namespace vtool {

struct Command {
    const char *name;
    const char *summary;
    int (*run)(int argc, char **argv);  // argv[0] is the command name
};

int cmdSettings(int argc, char **argv);
int cmdTranslate(int argc, char **argv);
int cmdTime(int argc, char **argv);
int cmdDb(int argc, char **argv);
int cmdDoc(int argc, char **argv);
int cmdAttach(int argc, char **argv);
int cmdStatus(int argc, char **argv);
int cmdTell(int argc, char **argv);
int cmdId(int argc, char **argv);
int cmdReplicate(int argc, char **argv);
int cmdAcl(int argc, char **argv);
int cmdView(int argc, char **argv);
int cmdSign(int argc, char **argv);
int cmdMail(int argc, char **argv);
int cmdConsole(int argc, char **argv);
int cmdDesign(int argc, char **argv);
int cmdFullText(int argc, char **argv);
int cmdFormula(int argc, char **argv);
int cmdAgent(int argc, char **argv);
int cmdEncrypt(int argc, char **argv);
int cmdDecrypt(int argc, char **argv);
int cmdMq(int argc, char **argv);
int cmdCatalog(int argc, char **argv);
int cmdForm(int argc, char **argv);
int cmdTrans(int argc, char **argv);

// The settings file named by --ini, handed to the platform as the argument "=PATH".
void setIniPath(const char *path);

// Starts the platform for one command and ends it when the command returns. ok() is false (and a
// message has been printed) when the platform could not start.
class PlatformSession {
  public:
    PlatformSession();
    ~PlatformSession();
    PlatformSession(const PlatformSession &) = delete;
    PlatformSession &operator=(const PlatformSession &) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

// Prints "vtool COMMAND: WHAT: status text (0xNNN)" on stderr and returns exit status 1.
int reportFailure(const char *command, const char *what, VSTATUS status);

// True when argv holds "--help" or "-h"; commands print their usage and return 0.
bool wantsHelp(int argc, char **argv);

}  // namespace vtool
