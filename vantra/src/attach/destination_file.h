// Writing an extracted file to exactly the path the caller gave. The data goes into a new file
// beside it (created exclusively, so nothing already there is written through), is synced, and
// is renamed over the path; the directory is synced too. A reader never sees a partial file, a
// failure leaves what was at the path, and a symbolic link at the path is replaced rather than
// followed. Directories on the way are the caller's and are taken as they are.
#pragma once

#include <cstddef>
#include <string>

#include "vantra/vtypes.h"

namespace vantra::attach {

class DestinationFile {
  public:
    DestinationFile() = default;
    ~DestinationFile();  // removes the new file unless it was committed
    DestinationFile(const DestinationFile &) = delete;
    DestinationFile &operator=(const DestinationFile &) = delete;

    // Creates the new file beside `path`. VERR_BAD_PARAM for an empty path or one ending in '/',
    // VERR_NOEXIST when its directory is missing, VERR_ATTACH_DESTINATION when it cannot be
    // written there.
    VSTATUS open(const std::string &path);
    VSTATUS write(const unsigned char *data, std::size_t length);
    // Syncs the new file and puts it at the path.
    VSTATUS commit();

  private:
    std::string path_;
    std::string directory_;
    std::string temp_;
    int fd_ = -1;
};

}  // namespace vantra::attach
