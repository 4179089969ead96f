#pragma once

#include <string>

// The standard SCPI error numbers the server reports, with their standard
// texts. A queued error reads `<number>,"<text>; <cause>"`.
namespace ScpiErrors {

inline constexpr int None = 0;
inline constexpr int CommandError = -100;
inline constexpr int InvalidCharacter = -101;
inline constexpr int SyntaxError = -102;
inline constexpr int InvalidSeparator = -103;
inline constexpr int DataTypeError = -104;
inline constexpr int ParameterNotAllowed = -108;
inline constexpr int MissingParameter = -109;
inline constexpr int HeaderError = -110;
inline constexpr int MnemonicTooLong = -112;
inline constexpr int UndefinedHeader = -113;
inline constexpr int NumericDataError = -120;
inline constexpr int InvalidSuffix = -131;
inline constexpr int SuffixTooLong = -134;
inline constexpr int SuffixNotAllowed = -138;
inline constexpr int CharacterDataTooLong = -144;
inline constexpr int InvalidStringData = -151;
inline constexpr int InvalidBlockData = -161;
inline constexpr int ExecutionError = -200;
inline constexpr int CommandProtected = -203;
inline constexpr int SettingsConflict = -221;
inline constexpr int DataOutOfRange = -222;
inline constexpr int IllegalParameterValue = -224;
inline constexpr int HardwareError = -240;
inline constexpr int MassStorageError = -250;
inline constexpr int QueueOverflow = -350;
inline constexpr int InputBufferOverrun = -363;
inline constexpr int QueryError = -400;

// The standard text of a number ("Data out of range").
const char* Text(int number);

// Bit of the standard event status register an error sets: query error
// (2), device-dependent (3), execution (4) or command error (5).
int EventBit(int number);

}  // namespace ScpiErrors
