// A tiny program that tests start in place of a real one: it writes how it was started (argument
// count, a few environment variables, where its standard streams lead, whether it leads its own
// session, which descriptors it inherited) to the file named by KESTRANI_ESSAI_RELEVE, then
// sleeps for KESTRANI_ESSAI_DUREE milliseconds when that is set.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string variable(const char* nom) {
  const char* v = std::getenv(nom);
  return v != nullptr ? std::string("=") + v : std::string(" absente");
}

std::string cible(int fd) {
  std::error_code e;
  const fs::path p = fs::read_symlink(fs::path("/proc/self/fd") / std::to_string(fd), e);
  return e ? std::string("fermé") : p.string();
}

}  // namespace

int main(int argc, char** argv) {
  const char* releve = std::getenv("KESTRANI_ESSAI_RELEVE");
  if (releve == nullptr) return 2;
  // Descriptors above 2, read before this program opens any of its own.
  std::string herites;
  for (const auto& entree : fs::directory_iterator("/proc/self/fd")) {
    const std::string nom = entree.path().filename().string();
    if (std::stoi(nom) > 2 && cible(std::stoi(nom)) != "/proc/" + std::to_string(getpid()) + "/fd")
      herites += " " + nom;
  }
  const std::string provisoire = std::string(releve) + ".provisoire";
  {
    std::ofstream f(provisoire);
    f << "arguments " << argc - 1 << "\n";
    for (int i = 1; i < argc; ++i) f << "argument " << argv[i] << "\n";
    for (const char* nom : {"KESTRANI_ATTENDRE", "KESTRANI_VERSION_INSTALLEE", "KESTRANI_ESSAI_AJOUTEE"})
      f << nom << variable(nom) << "\n";
    for (int fd = 0; fd <= 2; ++fd) f << "fd" << fd << " " << cible(fd) << "\n";
    f << "chef de session " << (getsid(0) == getpid() ? "oui" : "non") << "\n";
    f << "hérités" << herites << "\n";
  }
  std::rename(provisoire.c_str(), releve);
  if (const char* duree = std::getenv("KESTRANI_ESSAI_DUREE"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(duree)));
  return 0;
}
