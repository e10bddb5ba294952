#include "DarwinLibSystem.h"

#include "DarwinShims.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace hostlib::macho::darwin {

namespace {

// Functions whose Darwin and glibc forms take and return the same things on x86_64: plain
// values, pointers to memory the caller owns, and FILE pointers, which the image only passes
// back (the stdio globals it starts from are glibc's streams, DarwinFiles.cpp). Anything that
// passes a structure, a flag set or a constant the two systems spell differently is a shim.
constexpr const char* kSameInterface[] = {
    // memory and strings
    "malloc", "calloc", "realloc", "free", "aligned_alloc", "posix_memalign", "memchr", "memcmp", "memcpy",
    "memmove", "memset", "bzero", "strlen", "strnlen", "strcmp", "strncmp", "strchr", "strrchr", "strstr",
    "strcpy", "strncpy", "strcat", "strncat", "strdup", "strndup", "strspn", "strcspn", "strpbrk", "strtok_r",
    "wcslen", "wmemchr", "wmemcmp", "wmemcpy", "wmemmove", "wmemset",
    // character classes of the C locale (Darwin's headers call these when they do not inline them)
    "isalnum", "isalpha", "isblank", "iscntrl", "isdigit", "isgraph", "islower", "isprint", "ispunct", "isspace",
    "isupper", "isxdigit", "tolower", "toupper",
    // numbers from text and back (the C locale's, shared by both)
    "strtod", "strtof", "strtold", "strtol", "strtoll", "strtoul", "strtoull", "atoi", "atol", "atof",
    "snprintf", "vsnprintf", "sprintf", "vsprintf", "sscanf", "vsscanf", "asprintf", "vasprintf",
    "wcstod", "wcstof", "wcstold", "wcstol", "wcstoll", "wcstoul", "wcstoull", "swprintf",
    // streams, by the FILE pointers the image was given
    "fopen", "fclose", "fflush", "fread", "fwrite", "fputc", "fputs", "fprintf", "vfprintf", "printf", "vprintf",
    "puts", "putchar", "fgets", "fgetc", "getc", "ungetc", "fseek", "fseeko", "ftell", "ftello", "feof", "ferror",
    "clearerr", "fileno", "setvbuf", "remove", "rename",
    // process and environment
    "getenv", "setenv", "unsetenv", "abort", "exit", "_exit", "getpid", "sched_yield", "nanosleep", "usleep",
    "qsort", "bsearch", "abs", "labs", "llabs", "rand", "srand", "arc4random", "arc4random_buf",
    "arc4random_uniform", "getcwd", "chdir", "rmdir", "unlink", "close", "read", "write", "isatty",
    // threads whose arguments are plain handles
    "pthread_self", "pthread_equal", "pthread_detach", "pthread_join", "pthread_getspecific", "pthread_setspecific",
    "pthread_key_delete",
    // mathematics
    "sin", "cos", "tan", "asin", "acos", "atan", "atan2", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh",
    "exp", "exp2", "expm1", "log", "log2", "log10", "log1p", "pow", "sqrt", "cbrt", "hypot", "fmod", "remainder",
    "floor", "ceil", "round", "trunc", "rint", "nearbyint", "lround", "llround", "lrint", "llrint", "modf",
    "frexp", "ldexp", "scalbn", "fmin", "fmax", "fma", "fdim", "copysign", "nextafter", "erf", "erfc", "tgamma",
    "lgamma", "exp10", "exp10f",
    // the checked copies the compiler calls for fixed-size buffers: the same argument order
    "__memcpy_chk", "__memmove_chk", "__memset_chk", "__strcpy_chk", "__strncpy_chk", "__strcat_chk",
    "__strncat_chk", "__snprintf_chk", "__vsnprintf_chk", "__sprintf_chk", "__vsprintf_chk",
    // calendar time: struct tm has the same fields in the same order, gmtoff and zone included
    "time", "localtime_r", "gmtime_r", "mktime", "strftime",
    "sinf", "cosf", "tanf", "asinf", "acosf", "atanf", "atan2f", "sinhf", "coshf", "tanhf", "asinhf", "acoshf",
    "atanhf", "expf", "exp2f", "expm1f", "logf", "log2f", "log10f", "log1pf", "powf", "sqrtf", "cbrtf", "hypotf",
    "fmodf", "remainderf", "floorf", "ceilf", "roundf", "truncf", "rintf", "nearbyintf", "lroundf", "llroundf",
    "lrintf", "llrintf", "modff", "frexpf", "ldexpf", "scalbnf", "fminf", "fmaxf", "fmaf", "fdimf", "copysignf",
    "nextafterf", "erff", "erfcf", "tgammaf", "lgammaf",
    "sinl", "cosl", "expl", "logl", "powl", "sqrtl", "floorl", "ceill", "fabsl", "fmodl", "ldexpl", "frexpl",
};

SymbolTable makeTable()
{
    SymbolTable table;
    // The Mach-O name of a C function is its C name with an underscore in front.
    static std::vector<std::string> names;
    names.reserve(std::size(kSameInterface));
    for (const char* name : kSameInterface) {
        void* address = dlsym(RTLD_DEFAULT, name);
        if (!address)
            continue;  // not in this process: an image that imports it fails to load, naming it
        names.push_back(std::string("_") + name);
        table.emplace(names.back(), address);
    }
    addRuntimeShims(table);
    addThreadShims(table);
    addFileShims(table);
    addTimeShims(table);
    addLocaleShims(table);
    addDynamicLoaderShims(table);
    return table;
}

std::atomic<int> loadedImages{0};

}  // namespace

void* libSystemSymbol(std::string_view machOName)
{
    static const SymbolTable table = makeTable();
    const auto found = table.find(machOName);
    return found == table.end() ? nullptr : found->second;
}

void imageLoaded() { ++loadedImages; }

bool imageUnloaded()
{
    if (--loadedImages == 0)
        deleteImageThreadKeys();
    return threadExitDestructorsRegistered();
}

}  // namespace hostlib::macho::darwin
