#pragma once
// Every message this library writes: level, the line number it carries, and
// its fixed text pieces. Module and file name are the same for all of them.

namespace tessel_duvu::logcat {

inline constexpr int kError = 3;
inline constexpr int kTrace = 6;

inline constexpr const char* kModule = "tessel-duvu";
inline constexpr const char* kFile = "tessel-duvu";

struct Site {
    int level;
    int line;
    const char* text;  // the first piece of the message
};

// Conversion start.
inline constexpr Site kConvArgsNull{kError, 154, "tessel_conv_raw | args is null"};
inline constexpr Site kConvNoFactory{kError, 374, "tessel_conv_raw | createFactoryConv problem"};
inline constexpr Site kConvTaskIdNull{kError, 155, "tessel_conv_raw | taskID is null"};
inline constexpr Site kConvAccelerationFailed{kError, 376, "tessel_conv_raw | setAcceleration failed"};
inline constexpr Site kConvStartFailed{kError, 380, "tessel_conv_raw | worker could not be started"};
// A path whose UTF-8 form would drop a unit and so name another file.
inline constexpr Site kConvSourceNotUtf16{kError, 366, "tessel_conv_raw | sourcePath is not valid UTF-16"};
inline constexpr Site kConvDestinationNotUtf16{kError, 367,
                                               "tessel_conv_raw | destinationPath is not valid UTF-16"};

// Argument document. The is-invalid message is kConvMemberPrefix, the key,
// kConvMemberSuffix, at the key's own line (see ConversionArguments.cpp).
inline constexpr Site kConvJsonLoads{kError, 364, "tessel_conv_raw | json_loads return "};
inline constexpr const char* kConvMemberPrefix = "tessel_conv_raw | ";
inline constexpr const char* kConvMemberSuffix = " is invalid";
inline constexpr Site kConvAccelerated{kTrace, 353, "tessel_conv_raw | AcceleratorActivated!"};

// Task progress and close: the text, the id as unsigned 64-bit, kNotFound.
inline constexpr Site kProgressNotFound{kError, 394, "tessel_conv_getProgress_raw | taskID="};
inline constexpr Site kProgressPointerNull{kError, 392,
                                           "tessel_conv_getProgress_raw | progress or errorCode is null"};
inline constexpr Site kCloseNotFound{kError, 407, "tessel_conv_close_raw | taskID="};
inline constexpr const char* kNotFound = " can't be found";

// Stream uniting.
inline constexpr Site kUniteEnter{kTrace, 23, "--> tessel_uniteStreams"};
inline constexpr Site kUnitePathNull{kError, 25, "tessel_uniteStreams | path is null"};
inline constexpr Site kUniteFirstNotUtf16{kError, 32,
                                          "tessel_uniteStreams | firstInputPath is not valid UTF-16"};
inline constexpr Site kUniteSecondNotUtf16{kError, 33,
                                           "tessel_uniteStreams | secondInputPath is not valid UTF-16"};
inline constexpr Site kUniteOutputNotUtf16{kError, 34, "tessel_uniteStreams | outputPath is not valid UTF-16"};
inline constexpr Site kUniteNoFactory{kError, 28, "tessel_uniteStreams | createFactoryConv error"};
inline constexpr Site kUniteNoTranscoder{kError, 31, "tessel_uniteStreams | createTranscoder error"};
inline constexpr Site kUniteSaveRefused{kError, 39, "tessel_uniteStreams | pMediaTranscoder->save error = "};
inline constexpr Site kUniteFailed{kError, 53, "tessel_uniteStreams error!!! dProgress="};
inline constexpr const char* kUniteErrcode = " | errcode=";
// In place of the error code when getErrorCode threw.
inline constexpr const char* kUnknownCode = "unknown";
// A transcoder call threw: the text, the operation's name, kThrew.
inline constexpr Site kUniteCallThrew{kError, 47, "tessel_uniteStreams | pMediaTranscoder->"};
inline constexpr const char* kThrew = " threw";
inline constexpr Site kUniteReturn{kTrace, 72, "<-- tessel_uniteStreams | return "};
inline constexpr Site kUniteLeave{kTrace, 75, "<-- tessel_uniteStreams"};

// Any entry point: an exception stopped at the C boundary. The text is the
// entry point's name, then one of these.
inline constexpr int kInternalErrorLine = 500;
inline constexpr const char* kOutOfMemory = " | out of memory";
inline constexpr const char* kInternalError = " | internal error: ";

}  // namespace tessel_duvu::logcat
