// Network paths: "[port!]server!!file". The first "!!" ends the server part; a '!' before it
// separates the port from the server, so neither a port nor a server name can hold '!'.
#pragma once

#include <string>
#include <string_view>

#include "vantra/vtypes.h"

namespace vantra::netpath {

struct NetPath {
    std::string port;
    std::string server;
    std::string file;  // relative to the server's data directory; empty: the directory itself
};

// True when `path` is a network path (it holds "!!").
bool isNetworkPath(std::string_view path);

// Splits a path; a local path gives an empty port and server and the whole path as the file.
// VERR_BAD_PARAM for an empty port or server around a '!' ("!s!!f", "p!!!f" is server "p") and
// for more than one '!' before the "!!".
VSTATUS parseNetPath(std::string_view path, NetPath &out);

// Joins port, server and file. Without a server the result is the file (a port is then
// VERR_BAD_PARAM); VERR_BAD_PARAM for a port or server holding '!'.
VSTATUS buildNetPath(std::string_view port, std::string_view server, std::string_view file,
                     std::string &out);

}  // namespace vantra::netpath
