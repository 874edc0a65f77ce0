// Threads, thread-local storage and the synchronisation objects.
//
// Every waitable object lives in one handle table guarded by one lock, and
// every change of an object's state wakes the waiters through one condition
// variable; waiters re-test their objects. The program has a handful of
// threads, so this keeps WaitForMultipleObjects (also with wait_all) simple
// and exact.

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

#include "plat_internal.h"
#include "plat_sync.h"
#include "plat_thread.h"

namespace {

thread_local DWORD t_last_error = 0;
thread_local DWORD t_thread_id = 0;

enum class Kind { Thread, Mutex, Semaphore, Event };

struct KObj {
    explicit KObj(Kind k) : kind(k) {}
    Kind kind;
    std::u16string name;
    // mutex
    DWORD owner = 0;
    unsigned recursion = 0;
    bool abandoned = false;
    // semaphore
    LONG count = 0;
    LONG maximum = 0;
    // event
    bool manual = false;
    bool signaled = false;
    // thread
    bool done = false;
    bool started = false;
    DWORD exit_code = STILL_ACTIVE;
    DWORD tid = 0;
    DWORD suspend_count = 0;
    int priority = THREAD_PRIORITY_NORMAL;
};

using KPtr = std::shared_ptr<KObj>;

struct Kernel {
    std::mutex lock;
    std::condition_variable changed;
    std::unordered_map<std::uintptr_t, KPtr> handles;
    std::map<std::u16string, std::weak_ptr<KObj>> names;
    std::uintptr_t next_handle = 0x1000;
};

// Never destroyed: threads may still use it while the process exits.
Kernel& kernel() {
    static Kernel* k = new Kernel;
    return *k;
}

const HANDLE kCurrentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

HANDLE add_handle_locked(Kernel& k, const KPtr& obj) {
    std::uintptr_t h = k.next_handle;
    k.next_handle += 4;
    k.handles.emplace(h, obj);
    return reinterpret_cast<HANDLE>(h);
}

KPtr find_locked(Kernel& k, HANDLE h) {
    auto it = k.handles.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == k.handles.end()) return nullptr;
    return it->second;
}

// Mutexes owned by this thread, so that they are marked abandoned when the
// thread ends without releasing them.
struct OwnedMutexes {
    std::vector<std::weak_ptr<KObj>> list;
    ~OwnedMutexes() {
        if (list.empty()) return;
        Kernel& k = kernel();
        std::lock_guard<std::mutex> g(k.lock);
        DWORD me = GetCurrentThreadId();
        bool any = false;
        for (auto& w : list) {
            KPtr m = w.lock();
            if (m && m->owner == me) {
                m->owner = 0;
                m->recursion = 0;
                m->abandoned = true;
                any = true;
            }
        }
        if (any) k.changed.notify_all();
    }
};
thread_local OwnedMutexes t_owned;

void note_owned(const KPtr& m) {
    for (auto& w : t_owned.list) {
        if (w.lock() == m) return;
    }
    // Forget entries whose objects are gone.
    auto& l = t_owned.list;
    l.erase(std::remove_if(l.begin(), l.end(), [](const std::weak_ptr<KObj>& w) { return w.expired(); }), l.end());
    l.push_back(m);
}

bool is_signaled(const KObj& o, DWORD me) {
    switch (o.kind) {
    case Kind::Mutex: return o.owner == 0 || o.owner == me;
    case Kind::Semaphore: return o.count > 0;
    case Kind::Event: return o.signaled;
    case Kind::Thread: return o.done;
    }
    return false;
}

// Takes a signalled object; true when it was an abandoned mutex.
bool acquire(const KPtr& o, DWORD me) {
    switch (o->kind) {
    case Kind::Mutex:
        if (o->owner == me) {
            ++o->recursion;
            return false;
        } else {
            bool was_abandoned = o->abandoned;
            o->abandoned = false;
            o->owner = me;
            o->recursion = 1;
            note_owned(o);
            return was_abandoned;
        }
    case Kind::Semaphore: --o->count; return false;
    case Kind::Event:
        if (!o->manual) o->signaled = false;
        return false;
    case Kind::Thread: return false;
    }
    return false;
}

HANDLE create_named(Kind kind, LPCWSTR name, const std::function<void(KObj&)>& init) {
    Kernel& k = kernel();
    std::lock_guard<std::mutex> g(k.lock);
    std::u16string key = (name && name[0]) ? std::u16string(name) : std::u16string();
    if (!key.empty()) {
        auto it = k.names.find(key);
        if (it != k.names.end()) {
            if (KPtr existing = it->second.lock()) {
                if (existing->kind != kind) {
                    t_last_error = ERROR_INVALID_HANDLE;
                    return nullptr;
                }
                HANDLE h = add_handle_locked(k, existing);
                t_last_error = ERROR_ALREADY_EXISTS;
                return h;
            }
            k.names.erase(it);
        }
    }
    KPtr obj;
    try {
        obj = std::make_shared<KObj>(kind);
    } catch (const std::bad_alloc&) {
        t_last_error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    obj->name = key;
    init(*obj);
    if (!key.empty()) k.names[key] = obj;
    HANDLE h = add_handle_locked(k, obj);
    t_last_error = ERROR_SUCCESS;
    return h;
}

HANDLE open_named(Kind kind, LPCWSTR name) {
    Kernel& k = kernel();
    std::lock_guard<std::mutex> g(k.lock);
    if (name == nullptr || name[0] == 0) {
        t_last_error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    auto it = k.names.find(std::u16string(name));
    KPtr existing = it == k.names.end() ? nullptr : it->second.lock();
    if (!existing) {
        t_last_error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    if (existing->kind != kind) {
        t_last_error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    t_last_error = ERROR_SUCCESS;
    return add_handle_locked(k, existing);
}

// The object of a handle of the given kind, or null (last error set).
KPtr object_of(Kernel& k, HANDLE h, Kind kind) {
    KPtr o = find_locked(k, h);
    if (!o || o->kind != kind) {
        t_last_error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return o;
}

// Thread start: the kernel object and the routine.
struct ThreadStart {
    KPtr obj;
    LPTHREAD_START_ROUTINE start;
    LPVOID param;
};

void* thread_main(void* arg) {
    std::unique_ptr<ThreadStart> ts(static_cast<ThreadStart*>(arg));
    Kernel& k = kernel();
    {
        std::unique_lock<std::mutex> g(k.lock);
        ts->obj->tid = GetCurrentThreadId();
        ts->obj->started = true;
        k.changed.notify_all();
        k.changed.wait(g, [&] { return ts->obj->suspend_count == 0; });
    }
    plat_crash_on_thread_start();
    DWORD result = ts->start(ts->param);
    {
        std::lock_guard<std::mutex> g(k.lock);
        ts->obj->exit_code = result;
        ts->obj->done = true;
        k.changed.notify_all();
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- errors

DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD code) { t_last_error = code; }

// ---------------------------------------------------------------- threads

DWORD GetCurrentThreadId() {
    if (t_thread_id == 0) t_thread_id = static_cast<DWORD>(gettid());
    return t_thread_id;
}

HANDLE GetCurrentThread() { return kCurrentThreadPseudo; }

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, std::size_t stack_size, LPTHREAD_START_ROUTINE start, LPVOID param,
                    DWORD creation_flags, DWORD* thread_id) {
    if (start == nullptr) {
        t_last_error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    Kernel& k = kernel();
    KPtr obj;
    ThreadStart* ts = nullptr;
    try {
        obj = std::make_shared<KObj>(Kind::Thread);
        ts = new ThreadStart{obj, start, param};
    } catch (const std::bad_alloc&) {
        t_last_error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    obj->suspend_count = (creation_flags & CREATE_SUSPENDED) ? 1 : 0;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stack_size != 0) {
        std::size_t min = static_cast<std::size_t>(PTHREAD_STACK_MIN);
        pthread_attr_setstacksize(&attr, std::max(stack_size, std::max<std::size_t>(min, 256 * 1024)));
    }
    HANDLE h;
    {
        std::unique_lock<std::mutex> g(k.lock);
        h = add_handle_locked(k, obj);
        pthread_t pt;
        int rc = pthread_create(&pt, &attr, thread_main, ts);
        if (rc != 0) {
            k.handles.erase(reinterpret_cast<std::uintptr_t>(h));
            g.unlock();
            pthread_attr_destroy(&attr);
            delete ts;
            t_last_error = ERROR_NOT_ENOUGH_MEMORY;
            return nullptr;
        }
        // The id is known once the thread runs.
        k.changed.wait(g, [&] { return obj->started; });
        if (thread_id) *thread_id = obj->tid;
    }
    pthread_attr_destroy(&attr);
    t_last_error = ERROR_SUCCESS;
    return h;
}

DWORD ResumeThread(HANDLE thread) {
    Kernel& k = kernel();
    std::lock_guard<std::mutex> g(k.lock);
    KPtr o = object_of(k, thread, Kind::Thread);
    if (!o) return static_cast<DWORD>(-1);
    DWORD previous = o->suspend_count;
    if (o->suspend_count > 0 && --o->suspend_count == 0) k.changed.notify_all();
    return previous;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code) {
    Kernel& k = kernel();
    std::lock_guard<std::mutex> g(k.lock);
    KPtr o = object_of(k, thread, Kind::Thread);
    if (!o || exit_code == nullptr) {
        if (o) t_last_error = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    *exit_code = o->done ? o->exit_code : STILL_ACTIVE;
    return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    if (thread == kCurrentThreadPseudo) return TRUE;
    Kernel& k = kernel();
    std::lock_guard<std::mutex> g(k.lock);
    KPtr o = object_of(k, thread, Kind::Thread);
    if (!o) return FALSE;
    o->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    if (thread == kCurrentThreadPseudo) return THREAD_PRIORITY_NORMAL;
    Kernel& k = kernel();
    std::lock_guard<std::mutex> g(k.lock);
    KPtr o = object_of(k, thread, Kind::Thread);
    return o ? o->priority : THREAD_PRIORITY_ERROR_RETURN;
}

// ---------------------------------------------------------------- TLS

namespace {

constexpr DWORD kTlsSlots = 1088;

struct TlsTable {
    std::mutex lock;
    bool used[kTlsSlots] = {};
    // A slot's generation changes when it is allocated, so values that a
    // thread stored under an earlier owner of the index read as null.
    std::atomic<std::uint64_t> generation[kTlsSlots] = {};
};

TlsTable& tls_table() {
    static TlsTable* t = new TlsTable;
    return *t;
}

struct TlsEntry {
    std::uint64_t generation;
    LPVOID value;
};
thread_local std::vector<TlsEntry> t_tls;

}  // namespace

DWORD TlsAlloc() {
    TlsTable& t = tls_table();
    std::lock_guard<std::mutex> g(t.lock);
    for (DWORD i = 0; i < kTlsSlots; ++i) {
        if (!t.used[i]) {
            t.used[i] = true;
            t.generation[i].fetch_add(1);
            t_last_error = ERROR_SUCCESS;
            return i;
        }
    }
    t_last_error = ERROR_NOT_ENOUGH_MEMORY;
    return TLS_OUT_OF_INDEXES;
}

LPVOID TlsGetValue(DWORD index) {
    if (index >= kTlsSlots) {
        t_last_error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    t_last_error = ERROR_SUCCESS;
    if (index >= t_tls.size()) return nullptr;
    const TlsEntry& e = t_tls[index];
    if (e.generation != tls_table().generation[index].load()) return nullptr;
    return e.value;
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
    if (index >= kTlsSlots) {
        t_last_error = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    TlsTable& t = tls_table();
    {
        std::lock_guard<std::mutex> g(t.lock);
        if (!t.used[index]) {
            t_last_error = ERROR_INVALID_PARAMETER;
            return FALSE;
        }
    }
    try {
        if (index >= t_tls.size()) t_tls.resize(index + 1, TlsEntry{0, nullptr});
    } catch (const std::bad_alloc&) {
        t_last_error = ERROR_NOT_ENOUGH_MEMORY;
        return FALSE;
    }
    t_tls[index] = TlsEntry{t.generation[index].load(), value};
    return TRUE;
}

BOOL TlsFree(DWORD index) {
    TlsTable& t = tls_table();
    std::lock_guard<std::mutex> g(t.lock);
    if (index >= kTlsSlots || !t.used[index]) {
        t_last_error = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    t.used[index] = false;
    t.generation[index].fetch_add(1);
    return TRUE;
}

// ---------------------------------------------------------------- time

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;) pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetTickCount() { return static_cast<DWORD>(plat_clock_tick_ms()); }
ULONGLONG GetTickCount64() { return plat_clock_tick_ms(); }

// ---------------------------------------------------------------- critical sections

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->impl_ = new std::recursive_mutex; }

void EnterCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl_)->lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    return static_cast<std::recursive_mutex*>(cs->impl_)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl_)->unlock(); }

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    delete static_cast<std::recursive_mutex*>(cs->impl_);
    cs->impl_ = nullptr;
}

// ---------------------------------------------------------------- mutexes

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCWSTR name) {
    DWORD me = GetCurrentThreadId();
    KPtr created;
    HANDLE h = create_named(Kind::Mutex, name, [&](KObj& o) {
        if (initial_owner) {
            o.owner = me;
            o.recursion = 1;
        }
    });
    // Ownership is only taken by the call that creates the object.
    if (h && initial_owner && GetLastError() != ERROR_ALREADY_EXISTS) {
        Kernel& k = kernel();
        std::lock_guard<std::mutex> g(k.lock);
        if (KPtr o = find_locked(k, h)) note_owned(o);
    }
    return h;
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) { return open_named(Kind::Mutex, name); }

BOOL ReleaseMutex(HANDLE mutex) {
    Kernel& k = kernel();
    std::lock_guard<std::mutex> g(k.lock);
    KPtr o = object_of(k, mutex, Kind::Mutex);
    if (!o) return FALSE;
    if (o->owner != GetCurrentThreadId() || o->recursion == 0) {
        t_last_error = ERROR_NOT_OWNER;
        return FALSE;
    }
    if (--o->recursion == 0) {
        o->owner = 0;
        k.changed.notify_all();
    }
    return TRUE;
}

// ---------------------------------------------------------------- semaphores

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initial_count, LONG maximum_count, LPCWSTR name) {
    if (maximum_count <= 0 || initial_count < 0 || initial_count > maximum_count) {
        t_last_error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    return create_named(Kind::Semaphore, name, [&](KObj& o) {
        o.count = initial_count;
        o.maximum = maximum_count;
    });
}

HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR name) { return open_named(Kind::Semaphore, name); }

BOOL ReleaseSemaphore(HANDLE semaphore, LONG release_count, LONG* previous_count) {
    Kernel& k = kernel();
    std::lock_guard<std::mutex> g(k.lock);
    KPtr o = object_of(k, semaphore, Kind::Semaphore);
    if (!o) return FALSE;
    if (release_count <= 0) {
        t_last_error = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    if (release_count > o->maximum - o->count) {
        t_last_error = ERROR_TOO_MANY_POSTS;
        return FALSE;
    }
    if (previous_count) *previous_count = o->count;
    o->count += release_count;
    k.changed.notify_all();
    return TRUE;
}

// ---------------------------------------------------------------- events

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCWSTR name) {
    return create_named(Kind::Event, name, [&](KObj& o) {
        o.manual = manual_reset != FALSE;
        o.signaled = initial_state != FALSE;
    });
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) { return open_named(Kind::Event, name); }

BOOL SetEvent(HANDLE event) {
    Kernel& k = kernel();
    std::lock_guard<std::mutex> g(k.lock);
    KPtr o = object_of(k, event, Kind::Event);
    if (!o) return FALSE;
    o->signaled = true;
    k.changed.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    Kernel& k = kernel();
    std::lock_guard<std::mutex> g(k.lock);
    KPtr o = object_of(k, event, Kind::Event);
    if (!o) return FALSE;
    o->signaled = false;
    return TRUE;
}

// ---------------------------------------------------------------- waits

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        t_last_error = ERROR_INVALID_PARAMETER;
        return WAIT_FAILED;
    }
    Kernel& k = kernel();
    std::unique_lock<std::mutex> g(k.lock);
    std::vector<KPtr> objs(count);
    for (DWORD i = 0; i < count; ++i) {
        objs[i] = find_locked(k, handles[i]);
        if (!objs[i]) {
            t_last_error = ERROR_INVALID_HANDLE;
            return WAIT_FAILED;
        }
        if (wait_all) {
            for (DWORD j = 0; j < i; ++j) {
                if (objs[j] == objs[i]) {
                    t_last_error = ERROR_INVALID_PARAMETER;
                    return WAIT_FAILED;
                }
            }
        }
    }
    const DWORD me = GetCurrentThreadId();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (wait_all) {
            bool all = std::all_of(objs.begin(), objs.end(), [&](const KPtr& o) { return is_signaled(*o, me); });
            if (all) {
                DWORD result = WAIT_OBJECT_0;
                for (DWORD i = 0; i < count; ++i) {
                    if (acquire(objs[i], me) && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + i;
                }
                return result;
            }
        } else {
            for (DWORD i = 0; i < count; ++i) {
                if (is_signaled(*objs[i], me)) {
                    return acquire(objs[i], me) ? WAIT_ABANDONED_0 + i : WAIT_OBJECT_0 + i;
                }
            }
        }
        if (milliseconds == 0) return WAIT_TIMEOUT;
        if (milliseconds == INFINITE) {
            k.changed.wait(g);
        } else if (k.changed.wait_until(g, deadline) == std::cv_status::timeout) {
            // One last look: the state may have changed with the timeout.
            milliseconds = 0;
        }
    }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
    if (handle == kCurrentThreadPseudo) return TRUE;
    Kernel& k = kernel();
    KPtr keep;  // released outside the lock
    std::lock_guard<std::mutex> g(k.lock);
    auto it = k.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == k.handles.end()) {
        t_last_error = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    keep = std::move(it->second);
    k.handles.erase(it);
    // The last handle of a named object frees its name.
    if (keep.use_count() == 1 && !keep->name.empty()) {
        auto n = k.names.find(keep->name);
        if (n != k.names.end() && n->second.lock() == keep) k.names.erase(n);
    }
    return TRUE;
}
