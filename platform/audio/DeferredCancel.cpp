// ThreadSanitizer builds only (platform/audio/CMakeLists.txt links it into every program that
// links the audio drivers). JACK's client threads, ours and PortAudio's JACK host's, ask for
// asynchronous cancellation, and jack_deactivate / jack_client_close cancel them. A thread
// cancelled while it is inside ThreadSanitizer's runtime dies holding the runtime's lock, and
// the closing thread then hangs in pthread_join. Deferred cancellation stops the thread at its
// next wait for a cycle instead, which is where JACK expects to find it.
#include <dlfcn.h>
#include <pthread.h>

extern "C" int pthread_setcanceltype(int type, int* oldType)
{
    using Function = int (*)(int, int*);
    static const Function libc = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    return libc(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, oldType);
}
