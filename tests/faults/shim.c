/* A failure point for a whole run of the program: loaded by LD_PRELOAD, it
 * counts the calls of each class that the run makes and makes one of them
 * fail, as the system would under a full disk, a broken device, no memory
 * or no more threads.  The run is told what to do by its environment:
 *
 *   FAULTS_CLASS   write_out, write_err, read_puzzle, read_check, read_other,
 *                  open, alloc, mmap, thread or timer; unset: fail nothing
 *   FAULTS_AT      which call of that class (1 is the first)
 *   FAULTS_EFFECT  fail (the default: EIO for reads and writes, ENOMEM for
 *                  open, allocations and mappings, EAGAIN for a thread or a
 *                  timer),
 *                  short (a write of half the bytes), eintr (EINTR once),
 *                  full (a write of half the bytes, and then every later
 *                  write of its class fails with ENOSPC: a disk that fills
 *                  up, which first takes a part of a write),
 *                  sigterm (a SIGTERM to the process, and then the call as asked:
 *                  the signal lands while a write or a read is under way),
 *                  sigterm_eio (the same, and from then on every write to
 *                  standard output and the error stream fails: the writes on
 *                  the way out too), fail_on (that call and every later one
 *                  of its class fail: memory that stays short)
 *   FAULTS_PUZZLE  the puzzle's path as the program opens it: reads of the
 *                  descriptor it gives are read_puzzle, reads of the other
 *                  files opened are read_check
 *   FAULTS_LOG     where to write, at the exit, how many calls of each class
 *                  the run made, whether the failure was made, and where
 *                  the allocations stood at the first write to the error
 *                  stream (banner_alloc: how many had been made; big_alloc:
 *                  which was the last of 64 KB or more, the output buffers'
 *                  and the memory reserve's, before the start-up check)
 *
 * Only the calls made up to the return of main are counted: what the exit
 * does after it (a coverage build's counts written out) is not the
 * program's.
 *
 * Every call goes on to the next definition (libc's, or a sanitizer's that
 * stands before it), found with dlsym.  Allocations made while dlsym itself
 * runs come from a small static block, never freed.
 *
 * An allocation is malloc and its kin and, where the C++ library is a
 * shared one (the sanitizer build, whose runtime defines operator new
 * itself), operator new; a failed operator new goes to the new-handler, as
 * the library's does.  Under a sanitizer the C library's own allocations
 * are neither counted nor failed: the runtime's start of a thread needs
 * them, and dies without them. */
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE /* this file defines read and open themselves, */
#undef _FILE_OFFSET_BITS /* both open and open64 */
#undef _TIME_BITS
#include <dlfcn.h>
#include <link.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

enum call_class { c_write_out, c_write_err, c_read_puzzle, c_read_check, c_read_other, c_open, c_alloc, c_mmap, c_thread, c_timer, c_count };
static const char* const class_names[c_count] = {
    "write_out", "write_err", "read_puzzle", "read_check", "read_other", "open", "alloc", "mmap", "thread", "timer",
};
enum effect { e_fail, e_short, e_eintr, e_sigterm, e_sigterm_eio, e_fail_on, e_full };

static int ready;          /* the environment has been read */
static int target = -1;    /* the class that fails, or -1 */
static long target_at;     /* which of its calls */
static int target_effect;
static const char* puzzle_path;
static const char* log_path;
static long counts[c_count];
static int fired;
static int main_done;      /* main has returned: the calls of the exit are not counted */
static long banner_alloc = -1;  /* allocations made before the first write to the error stream */
static long big_alloc;          /* the last of 64 KB or more before it */

/* What each descriptor is, as far as the opens seen tell: 1 the puzzle, 2 another file. */
#define fd_slots 1024
static unsigned char fd_kind[fd_slots];

static ssize_t (*real_write)(int, const void*, size_t);
static ssize_t (*real_read)(int, void*, size_t);
static int (*real_openat)(int, const char*, int, ...);
static int (*real_close)(int);
static void* (*real_malloc)(size_t);
static void* (*real_calloc)(size_t, size_t);
static void* (*real_realloc)(void*, size_t);
static void (*real_free)(void*);
static void* (*real_aligned_alloc)(size_t, size_t);
static int (*real_posix_memalign)(void**, size_t, size_t);
static void* (*real_memalign)(size_t, size_t);
static void* (*real_mmap)(void*, size_t, int, int, int, off_t);
static void* (*real_mmap64)(void*, size_t, int, int, int, off64_t);
static int (*real_pthread_create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
static int (*real_timer_create)(clockid_t, struct sigevent*, timer_t*);
static void* (*real_new)(size_t);
static void* (*real_new_array)(size_t);
static void* (*real_new_aligned)(size_t, size_t);
static void* (*real_new_array_aligned)(size_t, size_t);

/* Under a sanitizer: where the C library's code lies. */
static int sanitized;
static uintptr_t libc_from, libc_to;

/* The block that serves dlsym's own allocations. */
static _Alignas(16) char boot_block[1 << 16];
static size_t boot_used;
static int resolving;

static void* boot_alloc(size_t n) {
    size_t at = (boot_used + 15) & ~(size_t)15;
    if (at + n > sizeof boot_block) {
        return NULL;
    }
    boot_used = at + n;
    memset(boot_block + at, 0, n);
    return boot_block + at;
}

static int in_boot(const void* p) {
    return (const char*)p >= boot_block && (const char*)p < boot_block + sizeof boot_block;
}

#define RESOLVE(name) *(void**)(&real_##name) = dlsym(RTLD_NEXT, #name)

static void resolve(void) {
    if (real_malloc != NULL || resolving) {
        return;
    }
    resolving = 1;
    RESOLVE(write);
    RESOLVE(read);
    RESOLVE(openat);
    RESOLVE(close);
    RESOLVE(calloc);
    RESOLVE(realloc);
    RESOLVE(free);
    RESOLVE(aligned_alloc);
    RESOLVE(posix_memalign);
    RESOLVE(memalign);
    RESOLVE(mmap);
    RESOLVE(mmap64);
    RESOLVE(pthread_create);
    RESOLVE(timer_create);
    RESOLVE(malloc);
    resolving = 0;
}

static long env_number(const char* name) {
    const char* s = getenv(name);
    return s == NULL ? 0 : strtol(s, NULL, 10);
}

static int find_libc(struct dl_phdr_info* info, size_t size, void* data) {
    (void)size;
    (void)data;
    if (strstr(info->dlpi_name, "/libc.so") == NULL) {
        return 0;
    }
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)* ph = &info->dlpi_phdr[i];
        if (ph->p_type == PT_LOAD && (ph->p_flags & PF_X) != 0) {
            libc_from = info->dlpi_addr + ph->p_vaddr;
            libc_to = libc_from + ph->p_memsz;
        }
    }
    return 1;
}

__attribute__((constructor(101))) static void faults_start(void) {
    resolve();
    sanitized = dlsym(RTLD_DEFAULT, "__asan_init") != NULL;
    if (sanitized) {
        dl_iterate_phdr(find_libc, NULL);
    }
    const char* name = getenv("FAULTS_CLASS");
    for (int c = 0; name != NULL && c < c_count; c++) {
        if (strcmp(name, class_names[c]) == 0) {
            target = c;
        }
    }
    target_at = env_number("FAULTS_AT");
    const char* effect = getenv("FAULTS_EFFECT");
    target_effect = effect == NULL ? e_fail : strcmp(effect, "short") == 0 ? e_short
                  : strcmp(effect, "eintr") == 0 ? e_eintr
                  : strcmp(effect, "sigterm") == 0 ? e_sigterm
                  : strcmp(effect, "sigterm_eio") == 0 ? e_sigterm_eio
                  : strcmp(effect, "fail_on") == 0 ? e_fail_on
                  : strcmp(effect, "full") == 0 ? e_full : e_fail;
    puzzle_path = getenv("FAULTS_PUZZLE");
    log_path = getenv("FAULTS_LOG");
    ready = 1;
}

static void put(int fd, const char* s) {
    syscall(SYS_write, fd, s, strlen(s));
}

static void put_number(int fd, long v) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v > 0);
    char text[24];
    for (int i = 0; i < n; i++) {
        text[i] = digits[n - 1 - i];
    }
    text[n] = '\0';
    put(fd, text);
}

/* The counts at the exit; a run ended by a signal leaves only what it wrote before. */
__attribute__((destructor)) static void faults_end(void) {
    if (!ready || log_path == NULL) {
        return;
    }
    int fd = (int)syscall(SYS_openat, AT_FDCWD, log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    for (int c = 0; c < c_count; c++) {
        put(fd, class_names[c]);
        put(fd, " ");
        put_number(fd, __atomic_load_n(&counts[c], __ATOMIC_RELAXED));
        put(fd, "\n");
    }
    put(fd, "banner_alloc ");
    put_number(fd, banner_alloc < 0 ? 0 : banner_alloc);
    put(fd, "\nbig_alloc ");
    put_number(fd, big_alloc);
    put(fd, "\nend\n");
    syscall(SYS_close, fd);
}

/* Counts a call of class c; true when this is the call that fails. */
static int hit(int c) {
    if (!ready || __atomic_load_n(&main_done, __ATOMIC_RELAXED)) {
        return 0;
    }
    long n = __atomic_add_fetch(&counts[c], 1, __ATOMIC_RELAXED);
    if (c != target || (target_effect == e_fail_on ? n < target_at : n != target_at)) {
        return 0;
    }
    __atomic_store_n(&fired, 1, __ATOMIC_RELAXED);
    if (log_path != NULL) {
        int fd = (int)syscall(SYS_openat, AT_FDCWD, log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            put(fd, "fired\n");
            syscall(SYS_close, fd);
        }
    }
    return 1;
}

/* The program's main, run inside a wrapper that marks its return. */
typedef int (*main_fn)(int, char**, char**);
static main_fn program_main;

static int counted_main(int argc, char** argv, char** envp) {
    int status = program_main(argc, argv, envp);
    __atomic_store_n(&main_done, 1, __ATOMIC_RELAXED);
    return status;
}

int __libc_start_main(main_fn main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void* stack_end) {
    int (*next)(main_fn, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);
    *(void**)(&next) = dlsym(RTLD_NEXT, "__libc_start_main");
    program_main = main;
    return next(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

/* An allocation made by the C library for a sanitizer's runtime is left alone. */
static int hit_alloc(void* caller) {
    uintptr_t at = (uintptr_t)caller;
    if (sanitized && at >= libc_from && at < libc_to) {
        return 0;
    }
    return hit(c_alloc);
}

static int read_class(int fd) {
    if (fd >= 0 && fd < fd_slots && fd_kind[fd] == 1) {
        return c_read_puzzle;
    }
    if (fd >= 0 && fd < fd_slots && fd_kind[fd] == 2) {
        return c_read_check;
    }
    return c_read_other;
}

ssize_t write(int fd, const void* p, size_t n) {
    resolve();
    if (fd == 2 && banner_alloc < 0 && ready && !__atomic_load_n(&main_done, __ATOMIC_RELAXED)) {
        banner_alloc = __atomic_load_n(&counts[c_alloc], __ATOMIC_RELAXED);
    }
    if (fd == 1 || fd == 2) {
        int c = fd == 1 ? c_write_out : c_write_err;
        int filled = target_effect == e_full && c == target && __atomic_load_n(&fired, __ATOMIC_RELAXED);
        if (hit(c)) {
            switch (target_effect) {
            case e_fail: errno = EIO; return -1;
            case e_eintr: errno = EINTR; return -1;
            case e_short:
            case e_full: if (n >= 2) { n /= 2; } break;
            case e_sigterm: kill(getpid(), SIGTERM); break;
            case e_sigterm_eio: kill(getpid(), SIGTERM); errno = EIO; return -1;
            }
        } else if (filled) {
            errno = ENOSPC;
            return -1;
        }
        if (target_effect == e_sigterm_eio && __atomic_load_n(&fired, __ATOMIC_RELAXED)) {
            errno = EIO;
            return -1;
        }
    }
    return real_write(fd, p, n);
}

ssize_t read(int fd, void* p, size_t n) {
    resolve();
    int c = read_class(fd);
    if (hit(c)) {
        if (target_effect == e_sigterm || target_effect == e_sigterm_eio) {
            kill(getpid(), SIGTERM);
            return real_read(fd, p, n);
        }
        errno = target_effect == e_eintr ? EINTR : EIO;
        return -1;
    }
    return real_read(fd, p, n);
}

static int opened(int fd, const char* path) {
    if (fd >= 0 && fd < fd_slots) {
        fd_kind[fd] = puzzle_path != NULL && strcmp(path, puzzle_path) == 0 ? 1 : 2;
    }
    return fd;
}

static mode_t mode_of(int flags, va_list ap) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

/* Every open goes through here: the others pass on to openat. */
static int open_at(int dir, const char* path, int flags, mode_t mode) {
    resolve();
    if (hit(c_open)) {
        errno = ENOMEM;
        return -1;
    }
    return opened(real_openat(dir, path, flags, mode), path);
}

#define MODE_ARGUMENT(flags) \
    va_list ap;              \
    va_start(ap, flags);     \
    mode_t mode = mode_of(flags, ap); \
    va_end(ap)

int open(const char* path, int flags, ...) {
    MODE_ARGUMENT(flags);
    return open_at(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    MODE_ARGUMENT(flags);
    return open_at(AT_FDCWD, path, flags | O_LARGEFILE, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    MODE_ARGUMENT(flags);
    return open_at(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    MODE_ARGUMENT(flags);
    return open_at(dir, path, flags | O_LARGEFILE, mode);
}

int close(int fd) {
    resolve();
    if (fd >= 0 && fd < fd_slots) {
        fd_kind[fd] = 0;
    }
    return real_close(fd);
}

void* malloc(size_t n) {
    if (real_malloc == NULL) {
        resolve();
        if (real_malloc == NULL) {
            return boot_alloc(n);
        }
    }
    if (hit_alloc(__builtin_return_address(0))) {
        errno = ENOMEM;
        return NULL;
    }
    if (n >= 65536 && banner_alloc < 0) {
        big_alloc = __atomic_load_n(&counts[c_alloc], __ATOMIC_RELAXED);
    }
    return real_malloc(n);
}

void* calloc(size_t count, size_t size) {
    if (real_calloc == NULL) {
        resolve();
        if (real_calloc == NULL) {
            return size != 0 && count > SIZE_MAX / size ? NULL : boot_alloc(count * size);
        }
    }
    if (hit_alloc(__builtin_return_address(0))) {
        errno = ENOMEM;
        return NULL;
    }
    return real_calloc(count, size);
}

void* realloc(void* p, size_t n) {
    resolve();
    if (in_boot(p)) {
        void* moved = malloc(n);
        if (moved != NULL) {
            size_t room = (size_t)(boot_block + sizeof boot_block - (char*)p);
            memcpy(moved, p, n < room ? n : room);
        }
        return moved;
    }
    if (hit_alloc(__builtin_return_address(0))) {
        errno = ENOMEM;
        return NULL;
    }
    return real_realloc(p, n);
}

void free(void* p) {
    if (p == NULL || in_boot(p)) {
        return;
    }
    resolve();
    real_free(p);
}

void* aligned_alloc(size_t align, size_t n) {
    resolve();
    if (hit_alloc(__builtin_return_address(0))) {
        errno = ENOMEM;
        return NULL;
    }
    return real_aligned_alloc(align, n);
}

int posix_memalign(void** p, size_t align, size_t n) {
    resolve();
    if (hit_alloc(__builtin_return_address(0))) {
        return ENOMEM;
    }
    return real_posix_memalign(p, align, n);
}

void* memalign(size_t align, size_t n) {
    resolve();
    if (hit_alloc(__builtin_return_address(0))) {
        errno = ENOMEM;
        return NULL;
    }
    return real_memalign(align, n);
}

void* mmap(void* at, size_t n, int prot, int flags, int fd, off_t off) {
    resolve();
    if ((flags & MAP_ANONYMOUS) != 0 && hit(c_mmap)) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return real_mmap(at, n, prot, flags, fd, off);
}

void* mmap64(void* at, size_t n, int prot, int flags, int fd, off64_t off) {
    resolve();
    if ((flags & MAP_ANONYMOUS) != 0 && hit(c_mmap)) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return real_mmap64(at, n, prot, flags, fd, off);
}

/* Operator new, where it can be reached (see above): a failure asks the
 * new-handler, which throws (the program's) or frees memory; with none,
 * the library throws bad_alloc. */
typedef void (*handler_fn)(void);

static void* new_failed(void) {
    handler_fn (*get)(void);
    *(void**)(&get) = dlsym(RTLD_DEFAULT, "_ZSt15get_new_handlerv");
    handler_fn handler = get != NULL ? get() : NULL;
    if (handler != NULL) {
        handler();
        return NULL;  /* it made memory: the caller asks again */
    }
    void (*throw_bad_alloc)(void);
    *(void**)(&throw_bad_alloc) = dlsym(RTLD_DEFAULT, "_ZSt17__throw_bad_allocv");
    if (throw_bad_alloc != NULL) {
        throw_bad_alloc();
    }
    abort();
}

void* _Znwm(size_t n) {
    if (real_new == NULL) {
        *(void**)(&real_new) = dlsym(RTLD_NEXT, "_Znwm");  /* only a shared C++ library calls this */
    }
    if (hit(c_alloc)) {
        new_failed();
    }
    return real_new(n);
}

void* _Znam(size_t n) {
    if (real_new_array == NULL) {
        *(void**)(&real_new_array) = dlsym(RTLD_NEXT, "_Znam");  /* only a shared C++ library calls this */
    }
    if (hit(c_alloc)) {
        new_failed();
    }
    return real_new_array(n);
}

void* _ZnwmSt11align_val_t(size_t n, size_t align) {
    if (real_new_aligned == NULL) {
        *(void**)(&real_new_aligned) = dlsym(RTLD_NEXT, "_ZnwmSt11align_val_t");  /* only a shared C++ library calls this */
    }
    if (hit(c_alloc)) {
        new_failed();
    }
    return real_new_aligned(n, align);
}

void* _ZnamSt11align_val_t(size_t n, size_t align) {
    if (real_new_array_aligned == NULL) {
        *(void**)(&real_new_array_aligned) = dlsym(RTLD_NEXT, "_ZnamSt11align_val_t");  /* only a shared C++ library calls this */
    }
    if (hit(c_alloc)) {
        new_failed();
    }
    return real_new_array_aligned(n, align);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*body)(void*), void* arg) {
    resolve();
    if (hit(c_thread)) {
        return EAGAIN;
    }
    return real_pthread_create(thread, attr, body, arg);
}

int timer_create(clockid_t clock, struct sigevent* event, timer_t* timer) {
    resolve();
    if (hit(c_timer)) {
        errno = EAGAIN;
        return -1;
    }
    return real_timer_create(clock, event, timer);
}
