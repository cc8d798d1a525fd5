// The desktop's resources as X11 desktops publish them (the root window's RESOURCE_MANAGER),
// set by a test for its length: the scale comes from their Xft.dpi.
#pragma once

#include <optional>
#include <string>

// Last: Xlib's macros would break the headers of the including file.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace essai_gui {

// The root window's RESOURCE_MANAGER holds the text given (or nothing), then what it held before.
class RessourcesDuBureau {
 public:
  explicit RessourcesDuBureau(std::optional<std::string> texte) : d_(XOpenDisplay(nullptr)) {
    if (!d_) return;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, reste = 0;
    unsigned char* donnees = nullptr;
    if (XGetWindowProperty(d_, DefaultRootWindow(d_), XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING, &type,
                           &format, &n, &reste, &donnees) == Success && donnees) {
      if (type == XA_STRING) avant_ = std::string(reinterpret_cast<const char*>(donnees), n);
      XFree(donnees);
    }
    ecrire(texte);
  }
  ~RessourcesDuBureau() {
    if (!d_) return;
    ecrire(avant_);
    XCloseDisplay(d_);
  }
  RessourcesDuBureau(const RessourcesDuBureau&) = delete;
  RessourcesDuBureau& operator=(const RessourcesDuBureau&) = delete;
  bool ouverte() const { return d_ != nullptr; }

  void ecrire(const std::optional<std::string>& texte) {
    if (texte)
      XChangeProperty(d_, DefaultRootWindow(d_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(texte->data()), static_cast<int>(texte->size()));
    else
      XDeleteProperty(d_, DefaultRootWindow(d_), XA_RESOURCE_MANAGER);
    XSync(d_, False);
  }

 private:
  Display* d_ = nullptr;
  std::optional<std::string> avant_;
};

// Resources that give the desktop that many dots per inch (96 is a scale of 1).
inline std::string dpi(int valeur) {
  return "Xft.antialias:\t1\nXft.dpi:\t" + std::to_string(valeur) + "\nXft.hinting:\t1\n";
}

}  // namespace essai_gui
