// The desktop's scale: read from the resources the X server holds for the desktop
// (RESOURCE_MANAGER on the root window), forced by KESTRANI_ECHELLE, and followed while the
// toolkit runs by a thread on a connection of its own, woken and joined at the toolkit's end.
#include "boite/echelle.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "boite/gl.hpp"
#include "boite/noyau.hpp"
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace boite {

namespace {

std::string_view sans_blancs(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::optional<float> nombre_positif(std::string_view texte) {
  float v = 0;
  const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), v);
  if (texte.empty() || erreur != std::errc() || fin != texte.data() + texte.size() || !std::isfinite(v) || v <= 0)
    return std::nullopt;
  return v;
}

}  // namespace

std::optional<float> echelle_des_ressources(std::string_view ressources) {
  std::optional<float> echelle;
  // One resource per line, "name:\tvalue"; the last Xft.dpi given wins, as in the server's merge.
  while (!ressources.empty()) {
    const std::size_t fin = std::min(ressources.find('\n'), ressources.size());
    const std::string_view ligne = ressources.substr(0, fin);
    ressources.remove_prefix(std::min(fin + 1, ressources.size()));
    const std::size_t deux_points = ligne.find(':');
    if (deux_points == std::string_view::npos || sans_blancs(ligne.substr(0, deux_points)) != "Xft.dpi") continue;
    if (std::optional<float> dpi = nombre_positif(sans_blancs(ligne.substr(deux_points + 1)))) echelle = *dpi / 96;
  }
  return echelle;
}

std::optional<float> echelle_ecrite(std::string_view texte) { return nombre_positif(texte); }

float echelle_du_bureau(std::optional<std::string_view> ressources) {
  std::optional<float> e;
  if (const char* forcee = std::getenv("KESTRANI_ECHELLE")) e = echelle_ecrite(forcee);
  if (!e && ressources) e = echelle_des_ressources(*ressources);
  return std::clamp(e.value_or(1.0f), ECHELLE_MIN, ECHELLE_MAX);
}

namespace detail {

namespace {

std::optional<std::string> ressources_x11(Display* d) {
  Atom type = 0;
  int format = 0;
  unsigned long lus = 0, reste = 0;
  unsigned char* donnees = nullptr;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING, &type, &format,
                         &lus, &reste, &donnees) != Success)
    return std::nullopt;
  std::optional<std::string> texte;
  if (donnees && type == XA_STRING && format == 8) texte.emplace(reinterpret_cast<const char*>(donnees), lus);
  if (donnees) XFree(donnees);
  return texte;
}

float echelle_de(Display* d) {
  const std::optional<std::string> ressources = d ? ressources_x11(d) : std::nullopt;
  return echelle_du_bureau(ressources ? std::optional<std::string_view>(*ressources) : std::nullopt);
}

// Waits for a change of the desktop's resources on d, or for the wake-up on `reveil`: true for
// the change, false for the wake-up (or a connection lost).
bool attendre_les_ressources(Display* d, int reveil) {
  for (;;) {
    // What the connection already holds first: poll() sees only what is still in the socket.
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == PropertyNotify && e.xproperty.atom == XA_RESOURCE_MANAGER) return true;
    }
    pollfd attentes[2] = {{ConnectionNumber(d), POLLIN, 0}, {reveil, POLLIN, 0}};
    if (poll(attentes, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (attentes[1].revents != 0 || (attentes[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
  }
}

}  // namespace

float echelle_de_l_affichage() { return echelle_de(glfwGetX11Display()); }

VeilleDeLEchelle::VeilleDeLEchelle(Noyau& n) {
  const char* forcee = std::getenv("KESTRANI_ECHELLE");
  if (forcee && echelle_ecrite(forcee)) return;  // no change can come
  constexpr const char* SANS_VEILLE = "the desktop's scale is not followed while the program runs";
  reveil_ = eventfd(0, EFD_CLOEXEC);
  if (reveil_ < 0) {
    std::fprintf(stderr, "Warning: %s (%s)\n", SANS_VEILLE, std::strerror(errno));
    return;
  }
  fil_ = lancer_un_fil_ou_s_en_passer(
      [&n, reveil = reveil_] {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return;
        XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
        // Read once the changes are watched, so that none falls between the toolkit's first
        // reading and this one.
        float derniere = -1;
        do {
          const float echelle = echelle_de(d);
          if (echelle != derniere && n.echelle_du_bureau.exchange(echelle) != echelle) n.demander_tout();
          derniere = echelle;
        } while (attendre_les_ressources(d, reveil));
        XCloseDisplay(d);
      },
      SANS_VEILLE);
}

VeilleDeLEchelle::~VeilleDeLEchelle() {
  if (fil_.joinable()) {
    const std::uint64_t un = 1;
    // An eventfd's counter takes this write at once, whatever the thread is doing.
    [[maybe_unused]] const ssize_t ecrit = write(reveil_, &un, sizeof un);
    fil_.join();
  }
  if (reveil_ >= 0) close(reveil_);
}

}  // namespace detail

}  // namespace boite
