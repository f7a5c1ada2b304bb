/* Found under libpng's soname, but without the functions the writer calls. */
__attribute__((visibility("default"))) unsigned long png_access_version_number(void) { return 10640; }
