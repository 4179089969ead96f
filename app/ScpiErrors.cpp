/*
 * Gives each error number its standard text and the event status bit it sets; both take any int.
 * Numbers without a case of their own read as "Error".
 */
#include "ScpiErrors.h"

namespace ScpiErrors {

const char* Text(int number)
{
    switch (number) {
    case None:
        return "No error";
    case CommandError:
        return "Command error";
    case InvalidCharacter:
        return "Invalid character";
    case SyntaxError:
        return "Syntax error";
    case InvalidSeparator:
        return "Invalid separator";
    case DataTypeError:
        return "Data type error";
    case ParameterNotAllowed:
        return "Parameter not allowed";
    case MissingParameter:
        return "Missing parameter";
    case HeaderError:
        return "Command header error";
    case MnemonicTooLong:
        return "Program mnemonic too long";
    case UndefinedHeader:
        return "Undefined header";
    case NumericDataError:
        return "Numeric data error";
    case InvalidSuffix:
        return "Invalid suffix";
    case SuffixTooLong:
        return "Suffix too long";
    case SuffixNotAllowed:
        return "Suffix not allowed";
    case CharacterDataTooLong:
        return "Character data too long";
    case InvalidStringData:
        return "Invalid string data";
    case InvalidBlockData:
        return "Invalid block data";
    case ExecutionError:
        return "Execution error";
    case CommandProtected:
        return "Command protected";
    case SettingsConflict:
        return "Settings conflict";
    case DataOutOfRange:
        return "Data out of range";
    case IllegalParameterValue:
        return "Illegal parameter value";
    case HardwareError:
        return "Hardware error";
    case MassStorageError:
        return "Mass storage error";
    case QueueOverflow:
        return "Queue overflow";
    case InputBufferOverrun:
        return "Input buffer overrun";
    case QueryError:
        return "Query error";
    default:
        break;
    }
    return "Error";
}

int EventBit(int number)
{
    // The ranges are half-open: -100 through -199 set bit 5, -200 through -299 bit 4, and -400
    // through -499 bit 2.
    if (number <= -100 && number > -200)
        return 5;
    if (number <= -200 && number > -300)
        return 4;
    if (number <= -400 && number > -500)
        return 2;
    // Everything else sets bit 3: 0, positive numbers, -300 through -399 (QueueOverflow,
    // InputBufferOverrun) and anything below -499.
    return 3;
}

}  // namespace ScpiErrors
