// A goodenough-opl module of another version: another stamp, and a table of
// another layout whose first entry is no function at all.
struct other_layout {
    const void* first;
};

extern "C" __attribute__((visibility("default"), used)) const char goodenough_module_stamp[] =
    "goodenough module stamp: opl 0.9.0 layout 7";

extern "C" __attribute__((visibility("default"))) const other_layout* goodenough_opl_module() {
    static const other_layout table{reinterpret_cast<const void*>(16)};
    return &table;
}
