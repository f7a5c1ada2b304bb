/* Found under libsndfile's soname, but without the functions the writer calls. */
__attribute__((visibility("default"))) const char* sf_version_string(void) { return "libsndfile-0"; }
