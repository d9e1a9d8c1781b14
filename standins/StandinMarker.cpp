// The mark every stand-in library carries: one exported, read-only C string
// named tessel_duvu_standin_<library> (tessel_duvu_standin_tessel,
// tessel_duvu_standin_plinth: one name per library, so that no two
// libraries define the same global), which no real converter or logging service
// exports. Hosts find it with dlsym in the library they loaded, so that
// they can say whether a conversion ran through the stand-in. It is not
// part of the converter's interface: the library never looks it up.
//
// TESSEL_DUVU_STANDIN_MARK and TESSEL_DUVU_STANDIN_TEXT are set by
// standins/CMakeLists.txt per library.

extern "C" __attribute__((visibility("default"))) const char TESSEL_DUVU_STANDIN_MARK[] = TESSEL_DUVU_STANDIN_TEXT;
