// The @functions of the language: their codes in the compiled form, names and argument counts.
// The code of a function is part of the compiled form: never renumber, only add.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantra::formula {

enum class Fn : uint8_t {
    // Constants
    All = 1,
    True,
    False,
    Yes,
    No,
    Success,
    Nothing,
    NewLine,
    // Control (arguments evaluated by the function itself)
    If = 10,
    Do,
    While,
    DoWhile,
    For,
    Return,
    IfError,
    // Errors and types
    Error = 20,
    Failure,
    IsError,
    IsNumber,
    IsText,
    IsTime,
    // Text
    Contains = 30,
    Begins,
    Ends,
    Left,
    Right,
    Middle,
    LeftBack,
    RightBack,
    Length,
    Trim,
    LowerCase,
    UpperCase,
    ProperCase,
    ReplaceSubstring,
    Replace,
    Word,
    Explode,
    Implode,
    Text,
    TextToNumber,
    TextToTime,
    // Lists
    Elements = 60,
    Subset,
    IsMember,
    IsNotMember,
    Member,
    Unique,
    Sort,
    // Numbers
    Min = 70,
    Max,
    Sum,
    Abs,
    Round,
    Integer,
    Modulo,
    // Time
    Now = 80,
    Today,
    Yesterday,
    Tomorrow,
    Date,
    Time,
    Adjust,
    Year,
    Month,
    Day,
    Weekday,
    Hour,
    Minute,
    Second,
    // The document
    Created = 100,
    Modified,
    DocumentUniqueID,
    NoteID,
    DocNumber,
    DocChildren,
    DocDescendants,
    IsResponseDoc,
    AllChildren,
    AllDescendants,
    IsAvailable,
    IsUnavailable,
    ReplicaID,
    DeleteDocument,
    DeleteField,
    SetField,
    GetField,
    IsNewDoc,
    // Names
    UserName = 130,
    Name,
    // Environment and mail
    Environment = 140,
    SetEnvironment,
    MailSend,
    Print,
};

inline constexpr uint8_t kVariadic = 255;

struct FunctionInfo {
    Fn code;
    std::string_view name;  // canonical spelling, with the "@"
    uint8_t minArgs;
    uint8_t maxArgs;  // kVariadic: no upper bound (at most 255 arguments are encoded)
    bool lazy;        // the evaluator hands the argument trees to the function
};

// The function of that name (the "@" included; compared without regard to ASCII case; "@Tout"
// and "@@102@@" are other spellings of "@All"), or null.
const FunctionInfo *findFunction(std::string_view name);

// The function of that code, or null for a code no function has.
const FunctionInfo *functionByCode(uint8_t code);

// Whether the function takes that many arguments (beyond the bounds: @If takes an odd number,
// @Date and @Time one, three or six).
bool argumentCountValid(const FunctionInfo &info, std::size_t count);

}  // namespace vantra::formula
