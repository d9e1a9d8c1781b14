// The mark every stand-in library carries: one exported, read-only C string
// named tessel_duvu_standin, which no real converter or logging service
// exports. Hosts find it with dlsym in the library they loaded, so that
// they can say whether a conversion ran through the stand-in. It is not
// part of the converter's interface: the library never looks it up.
//
// TESSEL_DUVU_STANDIN_TEXT is set by standins/CMakeLists.txt per library.

extern "C" __attribute__((visibility("default"))) const char tessel_duvu_standin[] = TESSEL_DUVU_STANDIN_TEXT;
