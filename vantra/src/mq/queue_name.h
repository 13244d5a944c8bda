// Queue names become file names in the queues directory. The mapping is one-to-one after ASCII
// case folding (names compare without regard to case) and never yields a path: a-z and 0-9 stay,
// every other byte becomes '_' and two hex digits ("MQ$Guard" -> "mq_24guard.mq").
#pragma once

#include <string>

namespace vantra::mq {

// The file name for `name`; false for a null, empty or over-long (VMQ_MAX_NAME) name.
bool queueFileName(const char *name, std::string &file);

// The queue name (in lower case) a file name stands for; false for a file that is no queue's.
bool queueNameOfFile(const std::string &file, std::string &name);

}  // namespace vantra::mq
