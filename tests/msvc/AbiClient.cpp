#include <VIVozuZar/VIVozuZar.h>

#include <cstdio>
int main() {
  char b[8];
  VIVozuZarGetVer(b, sizeof b);
  std::printf("abi_client: %s\n", b);
  return 0;
}
