// The transaction manager's numbered messages: every text it shows, logs or stores is one of them.
#ifndef AVMTRAN_AVUTIL_MESSAGE_TABLE_H
#define AVMTRAN_AVUTIL_MESSAGE_TABLE_H

#include <cstdint>

// Ids of the messages the task itself names; the transaction classes use the numbers of their own.
enum AvmMessage : int32_t {
    MSG_INITIALIZATION_COMPLETE = 2,
    MSG_IDLE = 3,
    MSG_INITIALIZATION_FAILED = 4,
    MSG_TERMINATING = 5,
    MSG_TASK_NAME = 6,
    MSG_CANNOT_OPEN_TRANS_DB = 7,
    MSG_CANNOT_OPEN_INDEX = 8,
    MSG_CANNOT_GET_FIELD = 10,
    MSG_ERROR_OPENING_INDEX = 11,
    MSG_NO_TRANS_DB_SETTING = 12,
    MSG_PROCESS_PENDING = 13,
    MSG_INDEX_NAVIGATION_ERROR = 17,
    MSG_STATUS_FAILED = 23,
    MSG_CANNOT_VERIFY_SERVER = 25,
    MSG_STATUS_SUCCESS = 33,
    MSG_UNKNOWN_TRANS_TYPE = 34,
    MSG_SETTING_FIELD_FAILED = 55,
    MSG_ANOTHER_INSTANCE = 87,
    MSG_QUEUE_NOT_STARTED = 118,
    MSG_SAVING_CHANGES_FAILED = 129,
    MSG_CANNOT_LOCATE_TRANS_DOC = 157,
    MSG_STATUS_FAILED_RETRY = 158,
    MSG_STATUS_PENDING = 159,
};

// The text of an id without one (93, 0, negative ids and ids above 177).
extern const char *const kMissingMessageText;

// The message's text; ids without a text give kMissingMessageText. Never null.
const char *MessageText(int32_t id);

// Copies the message's text with its NUL into `buffer`, which holds at least 256 bytes (the
// longest text, 103, has 243 characters).
void GetStringForUnix(char *buffer, int32_t id);

#endif
