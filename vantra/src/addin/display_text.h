// Texts that tasks hand to the status lines and the log are KMBCS; a person reads them in the
// host's character set. A text is shown literally ('%' is an ordinary character) and control
// characters are made blanks, so a text can neither break a log line nor steer a terminal.
#pragma once

#include <string>
#include <string_view>

namespace vantra::addin {

// The KMBCS `text` in the native character set, every control character (C0 other than a tab
// when `keepTab`, DEL and C1) replaced by a blank.
std::string displayText(std::string_view text, bool keepTab);

}  // namespace vantra::addin
