/* Slows the renames that put the program's files in place (a ".png" or ".json" target) by a random
   0 to $LENT_MS milliseconds (200 by default), so that a kill often lands between two of them. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void attendre(const char* cible) {
  const size_t n = strlen(cible);
  if (!((n > 4 && strcmp(cible + n - 4, ".png") == 0) || (n > 5 && strcmp(cible + n - 5, ".json") == 0))) return;
  static __thread unsigned graine;
  if (graine == 0) graine = (unsigned)time(NULL) ^ (unsigned)getpid() ^ (unsigned)gettid();
  const char* max = getenv("LENT_MS");
  const int ms = rand_r(&graine) % ((max ? atoi(max) : 200) + 1);
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0) {}
}

int rename(const char* a, const char* b) {
  attendre(b);
  return ((int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename"))(a, b);
}
int renameat(int da, const char* a, int db, const char* b) {
  attendre(b);
  return ((int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat"))(da, a, db, b);
}
int renameat2(int da, const char* a, int db, const char* b, unsigned int f) {
  attendre(b);
  return ((int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2"))(da, a, db, b, f);
}
