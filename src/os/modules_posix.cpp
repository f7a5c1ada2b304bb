#include "os/modules.h"

#include <dlfcn.h>

const char* os_module_suffix() { return ".so"; }

void* os_open_module(const std::string& path, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) error = dlerror();
    return handle;
}

void* os_open_system_library(const char* name, std::string& error) {
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) error = dlerror();
    return handle;
}

void* os_find_symbol(void* library, const char* symbol) { return library ? dlsym(library, symbol) : nullptr; }
