// Small images for the image check's own test: `planted_good` keeps every rule, and each of the
// others breaks the one its macro names (device/CMakeLists.txt builds them).
#if defined(PLANTED_LIBRARY)

extern "C" __attribute__((visibility("default"))) int planted_library_function() {
    return 7;
}

#else

#if defined(PLANTED_NEEDED)
// From libplanted.so: the image names it as a library to load.
extern "C" int planted_library_function();
#define VALUE planted_library_function()
#elif defined(PLANTED_UNDEFINED)
// Defined nowhere; the link is told to let it pass.
extern "C" int planted_missing();
#define VALUE planted_missing()
#elif defined(PLANTED_CONSTRUCTOR)
// Read through a volatile, so the compiler cannot turn the constructor into constant data.
volatile int source = 3;
struct Counter {
    Counter() : value(source) {}
    int value;
};
Counter counter;
#define VALUE counter.value
#elif defined(PLANTED_TLS)
// Thread-local storage: the loader would have to set up a thread pointer and TLS relocations.
__thread int thread_value = 5;
#define VALUE thread_value
#else
// A pointer in the data: one relocation that the loader applies.
int value = 1;
int *pointer = &value;
#define VALUE *pointer
#endif

extern "C" __attribute__((visibility("default"))) int main() {
    return VALUE;
}

// The entry of `planted_entry`, which is not main.
extern "C" __attribute__((visibility("default"))) int other_entry() {
    return 0;
}

#endif
