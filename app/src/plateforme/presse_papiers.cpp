// The clipboard on X11. Copying hands the image or the text to an owner thread with a connection of
// its own, which takes the CLIPBOARD selection and answers the requests of other programs: TARGETS,
// TIMESTAMP, and image/png (encoded once on the first request, given up at the program's end) or
// the text's forms, sent in chunks (INCR) when large. Pasting reads the selection on a short-lived
// connection of the caller's, with deadlines on every step and on the whole, and a cap on the
// bytes.
#include "plateforme/presse_papiers.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include <X11/Xatom.h>

#include "parallelisme.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/fils.hpp"
#include "plateforme/x11.hpp"

namespace kestrani::plateforme {

namespace {

using namespace std::chrono_literals;

// Larger images go in chunks of this size: well under any server's request limit.
constexpr std::size_t MORCEAU = 256 * 1024;
// A transfer in chunks whose reader stopped taking them is given up after this long.
constexpr auto ABANDON_DU_TRANSFERT = 30s;
// The names of the forms an owner offers are asked of the server this many at a time, the
// exchange's limit and the reader's cancel checked between two batches.
constexpr std::size_t NOMS_PAR_LOT = 256;
// The forms a paste asks the names of, besides those it knows by name: an owner offers a few
// dozen; one that lists more is not read past these.
constexpr std::size_t FORMES_NOMMEES = 1024;

struct Atomes {
  Atom clipboard, targets, timestamp, png, incr, utf8, texte, texte_brut, propriete;
  explicit Atomes(Display* d)
      : clipboard(x11::atome(d, "CLIPBOARD")),
        targets(x11::atome(d, "TARGETS")),
        timestamp(x11::atome(d, "TIMESTAMP")),
        png(x11::atome(d, "image/png")),
        incr(x11::atome(d, "INCR")),
        utf8(x11::atome(d, "UTF8_STRING")),
        texte(x11::atome(d, "TEXT")),
        texte_brut(x11::atome(d, "text/plain;charset=utf-8")),
        propriete(x11::atome(d, "KESTRANI_PRESSE_PAPIERS")) {}
};

// The forms a paste knows by name, all interned in one round trip: those that say how to transfer
// rather than what is offered, and the text forms read when there is no image. An offered form is
// matched against them by number, with no question to the server.
class FormesConnues {
 public:
  explicit FormesConnues(Display* d) {
    std::array<char*, NOMS.size()> noms;
    std::transform(NOMS.begin(), NOMS.end(), noms.begin(), [](const char* n) { return const_cast<char*>(n); });
    if (!XInternAtoms(d, noms.data(), static_cast<int>(noms.size()), False, atomes_.data())) atomes_.fill(None);
  }
  // Its name when it is one of them, else null.
  const char* nom(Atom a) const {
    const std::size_t i = position(a);
    return i < NOMS.size() ? NOMS[i] : nullptr;
  }
  bool de_transfert(Atom a) const { return position(a) < DE_TRANSFERT; }

 private:
  // Those of the transfer first.
  static constexpr std::array<const char*, 9> NOMS{"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE",
                                                   "STRING",  "TEXT",      "text/plain", "text/plain;charset=utf-8"};
  static constexpr std::size_t DE_TRANSFERT = 5;

  std::size_t position(Atom a) const {
    if (a == None) return NOMS.size();
    return static_cast<std::size_t>(std::find(atomes_.begin(), atomes_.end(), a) - atomes_.begin());
  }

  std::array<Atom, NOMS.size()> atomes_{};
};

using Octets = std::shared_ptr<const std::vector<std::uint8_t>>;

// What the owner offers: an image, or a text's UTF-8 bytes; nothing once another program took
// the clipboard.
struct Offre {
  std::shared_ptr<const coeur::ImageRvba> image;
  Octets texte;
  bool vide() const { return !image && !texte; }
};

// The text in Latin-1, for the clients that ask for STRING: a character past U+00FF, or a byte
// that is no UTF-8, becomes "?".
std::vector<std::uint8_t> en_latin1(const std::vector<std::uint8_t>& utf8) {
  std::vector<std::uint8_t> r;
  r.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::uint8_t c = utf8[i];
    const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    bool entier = n > 0 && i + n <= utf8.size();
    for (std::size_t k = 1; entier && k < n; ++k) entier = (utf8[i + k] & 0xC0) == 0x80;
    if (!entier) {
      r.push_back('?');
      ++i;
      continue;
    }
    std::uint32_t point = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) point = (point << 6) | (utf8[i + k] & 0x3F);
    r.push_back(point <= 0xFF ? static_cast<std::uint8_t>(point) : '?');
    i += n;
  }
  return r;
}

// Latin-1 bytes as UTF-8.
std::string depuis_latin1(const std::vector<unsigned char>& latin1) {
  std::string r;
  r.reserve(latin1.size());
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      r.push_back(static_cast<char>(c));
    } else {
      r.push_back(static_cast<char>(0xC0 | (c >> 6)));
      r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return r;
}

std::mutex g_m;

// The encoding's bands one after the other on the owner's thread, until the program's end: the
// bands left are then skipped, the encoding given up (FinDuProgramme thrown).
class JusquALaFin final : public coeur::Parallelisme {
 public:
  struct FinDuProgramme {};
  void executer(std::size_t nombre, coeur::TacheNumerotee tache) override {
    for (std::size_t i = 0; i < nombre; ++i) {
      if (arret_demande()) throw FinDuProgramme{};
      tache(i);
    }
  }
};

// One image or text sent in chunks to one reader.
struct Transfert {
  Window demandeur;
  Atom propriete;
  Atom type;
  Octets octets;
  std::size_t envoye = 0;
  bool fini = false;  // the closing empty chunk is out
  x11::Horloge::time_point activite;
};

class Proprietaire {
 public:
  // The one owner of the process, made on the first copy (the caller holds g_m).
  static std::shared_ptr<Proprietaire> partage(EchecDeCopie& erreur) {
    static std::shared_ptr<Proprietaire> instance;
    if (instance) return instance;
    Display* d = x11::ouvrir();
    if (!d) {
      erreur = {EchecDeCopie::Genre::PasDAffichage, {}};
      return nullptr;
    }
    int efd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (efd < 0) {
      erreur = {EchecDeCopie::Genre::PasDEvenement, std::strerror(errno)};
      x11::fermer(d);
      return nullptr;
    }
    std::shared_ptr<Proprietaire> nouveau(new Proprietaire(d, efd));
    // It serves until the program ends.
    if (auto lance = detacher_fil([p = nouveau] { p->servir(); }, FinDuFil::Abandonnee); !lance) {
      nouveau.reset();
      ::close(efd);
      x11::fermer(d);
      erreur = {EchecDeCopie::Genre::PasDeFil, lance.error().message()};
      return nullptr;
    }
    instance = std::move(nouveau);
    return instance;
  }

  // Hands the offer over and waits for the selection to be taken.
  tl::expected<void, EchecDeCopie> copier(Offre offre) {
    std::promise<tl::expected<void, EchecDeCopie>> promesse;
    auto resultat = promesse.get_future();
    {
      std::lock_guard l(m_);
      demandes_.push_back({std::move(offre), std::move(promesse)});
    }
    const std::uint64_t un = 1;
    (void)!write(efd_, &un, sizeof un);
    if (resultat.wait_for(5s) != std::future_status::ready)
      return tl::unexpected(EchecDeCopie{EchecDeCopie::Genre::SansReponse, {}});
    return resultat.get();
  }

  Window fenetre() const { return w_; }

  // What we offer now.
  Offre offre() const {
    std::lock_guard l(m_);
    return offre_;
  }

 private:
  struct Demande {
    Offre offre;
    std::promise<tl::expected<void, EchecDeCopie>> promesse;
  };

  Proprietaire(Display* d, int efd) : d_(d), efd_(efd), a_(d), w_(x11::fenetre_cachee(d)) { XFlush(d_); }

  // Until the program's end, which wakes it.
  void servir() {
    const std::stop_callback reveil(jeton_d_arret(), [this] {
      const std::uint64_t un = 1;
      (void)!write(efd_, &un, sizeof un);
    });
    while (!arret_demande()) {
      pollfd p[2] = {{ConnectionNumber(d_), POLLIN, 0}, {efd_, POLLIN, 0}};
      poll(p, 2, transferts_.empty() ? -1 : 1000);
      if (p[1].revents & POLLIN) {
        std::uint64_t n;
        (void)!read(efd_, &n, sizeof n);
        prendre_les_demandes();
      }
      while (XPending(d_)) {
        XEvent e;
        XNextEvent(d_, &e);
        traiter(e);
      }
      const auto maintenant = x11::Horloge::now();
      std::erase_if(transferts_, [&](const Transfert& t) { return maintenant - t.activite > ABANDON_DU_TRANSFERT; });
      XFlush(d_);
    }
  }

  void prendre_les_demandes() {
    std::vector<Demande> demandes;
    {
      std::lock_guard l(m_);
      demandes.swap(demandes_);
    }
    for (Demande& dm : demandes) {
      const Time t = x11::horodatage(d_, w_);
      XSetSelectionOwner(d_, a_.clipboard, w_, t);
      if (XGetSelectionOwner(d_, a_.clipboard) != w_) {
        dm.promesse.set_value(tl::unexpected(EchecDeCopie{EchecDeCopie::Genre::Refusee, {}}));
        continue;
      }
      {
        std::lock_guard l(m_);
        offre_ = std::move(dm.offre);
      }
      depuis_ = t;
      png_.reset();
      dm.promesse.set_value({});
    }
  }

  void traiter(XEvent& e) {
    if (e.type == SelectionClear && e.xselectionclear.selection == a_.clipboard) {
      // A clear that was on its way while we took the clipboard back is past.
      if (XGetSelectionOwner(d_, a_.clipboard) == w_) return;
      std::lock_guard l(m_);
      offre_ = {};
      png_.reset();
    } else if (e.type == SelectionRequest) {
      repondre(e.xselectionrequest);
    } else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) {
      avancer(e.xproperty.window, e.xproperty.atom);
    }
  }

  void repondre(const XSelectionRequestEvent& r) {
    const Atom prop = x11::propriete_de_reponse(r);
    Atom rendue = None;
    const Offre offre = this->offre();
    const bool a_nous = r.selection == a_.clipboard && !offre.vide() && (r.time == CurrentTime || r.time >= depuis_);
    if (a_nous && r.target == a_.targets) {
      std::vector<long> cibles{static_cast<long>(a_.targets), static_cast<long>(a_.timestamp)};
      if (offre.image) cibles.push_back(static_cast<long>(a_.png));
      else
        for (Atom a : {a_.utf8, a_.texte_brut, a_.texte, Atom{XA_STRING}}) cibles.push_back(static_cast<long>(a));
      XChangeProperty(d_, r.requestor, prop, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(cibles.data()),
                      static_cast<int>(cibles.size()));
      rendue = prop;
    } else if (a_nous && r.target == a_.timestamp) {
      const long t = static_cast<long>(depuis_);
      XChangeProperty(d_, r.requestor, prop, XA_INTEGER, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&t), 1);
      rendue = prop;
    } else if (a_nous) {
      if (auto [type, octets] = sous_la_forme(offre, r.target); octets) {
        envoyer(r.requestor, prop, type, std::move(octets));
        rendue = prop;
      }
    }
    x11::annoncer_reponse(d_, r, rendue);
  }

  // The offer's bytes in the form `cible` and the type they go under; none when it has no such form,
  // or when the program's end stops the image's encoding (the reader is refused).
  std::pair<Atom, Octets> sous_la_forme(const Offre& offre, Atom cible) {
    if (offre.image && cible == a_.png) {
      if (!png_) {
        JusquALaFin seul;
        try {
          auto png = coeur::encoder_png(*offre.image, seul);
          if (png) png_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(*png));
        } catch (const JusquALaFin::FinDuProgramme&) {
          return {None, nullptr};
        }
      }
      return {a_.png, png_};
    }
    if (!offre.texte) return {None, nullptr};
    // TEXT leaves the encoding to the owner: UTF-8, said by the type.
    if (cible == a_.utf8 || cible == a_.texte) return {a_.utf8, offre.texte};
    if (cible == a_.texte_brut) return {a_.texte_brut, offre.texte};
    if (cible == XA_STRING) return {XA_STRING, std::make_shared<const std::vector<std::uint8_t>>(en_latin1(*offre.texte))};
    return {None, nullptr};
  }

  // Puts the bytes in the reader's property, at once or, when large, in chunks: the reader deletes
  // the INCR property, we put the next chunk, and so on until an empty chunk.
  void envoyer(Window demandeur, Atom prop, Atom type, Octets octets) {
    if (octets->size() <= MORCEAU) {
      XChangeProperty(d_, demandeur, prop, type, 8, PropModeReplace, octets->data(), static_cast<int>(octets->size()));
      return;
    }
    XSelectInput(d_, demandeur, PropertyChangeMask);
    const long taille = static_cast<long>(std::min<std::size_t>(octets->size(), 0x7fffffff));
    XChangeProperty(d_, demandeur, prop, a_.incr, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&taille), 1);
    std::erase_if(transferts_, [&](const Transfert& t) { return t.demandeur == demandeur && t.propriete == prop; });
    transferts_.push_back({demandeur, prop, type, std::move(octets), 0, false, x11::Horloge::now()});
  }

  void avancer(Window w, Atom prop) {
    auto it = std::find_if(transferts_.begin(), transferts_.end(),
                           [&](const Transfert& t) { return t.demandeur == w && t.propriete == prop; });
    if (it == transferts_.end()) return;
    if (it->fini) {
      transferts_.erase(it);
      if (std::none_of(transferts_.begin(), transferts_.end(), [&](const Transfert& t) { return t.demandeur == w; }))
        XSelectInput(d_, w, NoEventMask);
      return;
    }
    const std::size_t n = std::min(MORCEAU, it->octets->size() - it->envoye);
    XChangeProperty(d_, w, prop, it->type, 8, PropModeReplace, it->octets->data() + it->envoye, static_cast<int>(n));
    it->envoye += n;
    it->fini = n == 0;
    it->activite = x11::Horloge::now();
  }

  Display* d_;
  int efd_;
  Atomes a_;
  Window w_;
  mutable std::mutex m_;
  std::vector<Demande> demandes_;
  Offre offre_;
  // Owner thread only.
  Time depuis_ = CurrentTime;
  Octets png_;
  std::list<Transfert> transferts_;
};

std::weak_ptr<Proprietaire> g_proprietaire;  // under g_m

using Echec = EchecDuCollage;

// A connection for one paste, closed with it. Every wait is held to the step's limit and to the
// whole exchange's, and every property is measured before it is read, so that the bytes read over
// the exchange stay within the limit.
class Lecteur {
 public:
  Lecteur(Display* d, const LimitesDuCollage& limites, const std::atomic<bool>* abandon)
      : d_(d), a_(d), w_(x11::fenetre_cachee(d)), limites_(limites), abandon_(abandon),
        fin_(x11::Horloge::now() + limites.en_tout) {}
  ~Lecteur() { x11::fermer(d_); }

  // The selection converted to `cible`, whole; nullopt when the owner refuses it.
  tl::expected<std::optional<x11::Propriete>, Echec> convertir(Atom cible) {
    XDeleteProperty(d_, w_, a_.propriete);
    XConvertSelection(d_, a_.clipboard, cible, a_.propriete, w_, CurrentTime);
    XEvent e;
    auto est_reponse = [&](const XEvent& ev) {
      return ev.type == SelectionNotify && ev.xselection.requestor == w_ && ev.xselection.target == cible;
    };
    if (auto r = attendre(e, est_reponse); !r) return tl::unexpected(r.error());
    if (e.xselection.property == None) return std::nullopt;
    auto p = lire();
    if (!p || !*p || (*p)->type != a_.incr) return p;
    // In chunks: each new value of the property is the next chunk, an empty one ends it. The
    // first value announces at least the whole size.
    x11::Propriete tout;
    const std::vector<unsigned long> annonce = (*p)->valeurs();
    if (!annonce.empty() && annonce.front() > restant()) return tl::unexpected(Echec{Echec::Genre::TropLourd, {}});
    if (!annonce.empty()) tout.octets.reserve(annonce.front());
    auto nouveau_morceau = [&](const XEvent& ev) {
      return ev.type == PropertyNotify && ev.xproperty.window == w_ && ev.xproperty.atom == a_.propriete &&
             ev.xproperty.state == PropertyNewValue;
    };
    for (;;) {
      if (auto r = attendre(e, nouveau_morceau); !r) return tl::unexpected(r.error());
      auto morceau = lire();
      if (!morceau) return tl::unexpected(morceau.error());
      if (!*morceau) continue;
      if ((*morceau)->octets.empty()) return tout;
      tout.type = (*morceau)->type;
      tout.format = (*morceau)->format;
      tout.octets.insert(tout.octets.end(), (*morceau)->octets.begin(), (*morceau)->octets.end());
    }
  }

  // The reader gave the paste up.
  bool abandonne() const { return abandon_ && abandon_->load(); }

  // The names of these atoms, asked in batches while the exchange may go on; an atom the server
  // does not know gets an empty name.
  tl::expected<std::vector<std::string>, Echec> noms(std::vector<Atom> atomes) {
    std::vector<std::string> r;
    r.reserve(atomes.size());
    std::array<char*, NOMS_PAR_LOT> lot;
    for (std::size_t i = 0; i < atomes.size(); i += lot.size()) {
      if (auto suite = a_suivre(); !suite) return tl::unexpected(suite.error());
      const std::size_t n = std::min(lot.size(), atomes.size() - i);
      lot.fill(nullptr);
      XGetAtomNames(d_, atomes.data() + i, static_cast<int>(n), lot.data());
      for (char* nom : std::span(lot).first(n)) {
        r.emplace_back(nom ? nom : "");
        if (nom) XFree(nom);
      }
    }
    return r;
  }

  Display* d_;
  Atomes a_;
  Window w_;

 private:
  std::size_t restant() const { return limites_.octets - lus_; }

  // The exchange goes on: the reader has not given it up and its limit on the whole is not past.
  tl::expected<void, Echec> a_suivre() const {
    if (abandonne()) return tl::unexpected(Echec{Echec::Genre::Abandonne, {}});
    if (x11::Horloge::now() >= fin_) return tl::unexpected(Echec{Echec::Genre::TropLong, {}});
    return {};
  }

  // Takes events until one that `voulu` accepts, within the step's and the exchange's limits.
  tl::expected<void, Echec> attendre(XEvent& e, const std::function<bool(const XEvent&)>& voulu) {
    const auto fin_de_l_etape = x11::Horloge::now() + limites_.par_etape;
    for (;;) {
      if (auto suite = a_suivre(); !suite) return suite;
      const auto maintenant = x11::Horloge::now();
      if (maintenant >= fin_de_l_etape) return tl::unexpected(Echec{Echec::Genre::Muet, {}});
      if (x11::attendre(d_, e, voulu, std::min({fin_de_l_etape, fin_, maintenant + std::chrono::milliseconds(100)})))
        return {};
    }
  }

  // Our property's value, taken and deleted, when it fits in what is left of the limit; no more
  // than was measured is read, should the owner add to it meanwhile.
  tl::expected<std::optional<x11::Propriete>, Echec> lire() {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, taille = 0;
    unsigned char* rien = nullptr;
    if (XGetWindowProperty(d_, w_, a_.propriete, 0, 0, False, AnyPropertyType, &type, &format, &n, &taille, &rien) !=
        Success)
      return std::nullopt;
    if (rien) XFree(rien);
    if (taille > restant()) return tl::unexpected(Echec{Echec::Genre::TropLourd, {}});
    lus_ += taille;
    return x11::lire_propriete(d_, w_, a_.propriete, true, static_cast<long>((taille + 3) / 4));
  }

  LimitesDuCollage limites_;
  const std::atomic<bool>* abandon_;
  x11::Horloge::time_point fin_;
  std::size_t lus_ = 0;
};

tl::expected<void, EchecDeCopie> copier(Offre offre) {
  EchecDeCopie erreur;
  std::shared_ptr<Proprietaire> p;
  {
    std::lock_guard l(g_m);
    p = Proprietaire::partage(erreur);
    if (p) g_proprietaire = p;
  }
  if (!p) return tl::unexpected(erreur);
  return p->copier(std::move(offre));
}

// What we offer, when the clipboard's owner is our own: it comes back as it is, without a trip
// through the server (nor through PNG for an image).
std::optional<Offre> notre_offre(Window proprietaire) {
  auto nous = g_proprietaire.lock();
  if (!nous || nous->fenetre() != proprietaire) return std::nullopt;
  return nous->offre();
}

}  // namespace

tl::expected<void, EchecDeCopie> copier_image(coeur::ImageRvba image) {
  return copier({std::make_shared<const coeur::ImageRvba>(std::move(image)), nullptr});
}

tl::expected<void, EchecDeCopie> copier_texte(std::string texte) {
  return copier({nullptr, std::make_shared<const std::vector<std::uint8_t>>(texte.begin(), texte.end())});
}

tl::expected<Collage, EchecDuCollage> lire_presse_papiers(const LimitesDuCollage& limites,
                                                          const std::atomic<bool>* abandon) {
  Display* d = x11::ouvrir();
  if (!d) return tl::unexpected(Echec{Echec::Genre::PasDAffichage, {}});
  Lecteur l(d, limites, abandon);
  const Window proprietaire = XGetSelectionOwner(d, l.a_.clipboard);
  if (proprietaire == None) return PressePapiersVide{};
  if (std::optional<Offre> nous = notre_offre(proprietaire); nous && !nous->vide()) {
    if (nous->image) return *nous->image;
    return std::string(nous->texte->begin(), nous->texte->end());
  }

  auto cibles = l.convertir(l.a_.targets);
  if (!cibles) return tl::unexpected(cibles.error());
  // An owner that lists nothing is asked for each form in turn.
  std::vector<unsigned long> offertes;
  if (*cibles && (*cibles)->format == 32) offertes = (*cibles)->valeurs();
  auto offre = [&](Atom a) { return offertes.empty() || std::find(offertes.begin(), offertes.end(), a) != offertes.end(); };

  if (offre(l.a_.png)) {
    auto png = l.convertir(l.a_.png);
    if (!png) return tl::unexpected(png.error());
    if (*png) {
      if (l.abandonne()) return tl::unexpected(Echec{Echec::Genre::Abandonne, {}});
      auto image = coeur::decoder_png((*png)->octets);
      if (!image)
        return tl::unexpected(
            Echec{Echec::Genre::ImageIllisible, coeur::afficher_erreur(image.error())});
      return std::move(image->image);
    }
  }
  if (offre(l.a_.utf8)) {
    auto texte = l.convertir(l.a_.utf8);
    if (!texte) return tl::unexpected(texte.error());
    if (*texte) return std::string((*texte)->octets.begin(), (*texte)->octets.end());
  }
  // The other forms in the owner's order, named, but those asked for above and those that say how
  // to transfer rather than what is offered. The names of the forms not known by number are asked
  // of the server, for the first FORMES_NOMMEES of them only (an unknown atom has none).
  const FormesConnues connues(d);
  std::vector<std::pair<Atom, std::string>> formes;  // an empty name until it is asked
  std::vector<Atom> inconnues;
  for (unsigned long a : offertes) {
    if (a == l.a_.png || a == l.a_.utf8 || connues.de_transfert(a)) continue;
    if (const char* nom = connues.nom(a)) {
      formes.emplace_back(a, nom);
    } else if (inconnues.size() < FORMES_NOMMEES) {
      inconnues.push_back(a);
      formes.emplace_back(a, std::string());
    }
  }
  auto noms = l.noms(std::move(inconnues));
  if (!noms) return tl::unexpected(noms.error());
  auto nom_demande = noms->begin();
  for (auto& [a, nom] : formes)
    if (nom.empty()) nom = std::move(*nom_demande++);
  std::erase_if(formes, [](const auto& f) { return f.second.empty(); });
  const auto image = std::find_if(formes.begin(), formes.end(), [](const auto& f) { return f.second.starts_with("image/"); });
  if (image != formes.end()) return FormeIllisible{image->second};
  for (const auto& [a, nom] : formes) {
    if (nom != "STRING" && nom != "TEXT" && !nom.starts_with("text/plain")) continue;
    auto texte = l.convertir(a);
    if (!texte) return tl::unexpected(texte.error());
    if (!*texte) continue;
    if ((*texte)->type == XA_STRING) return depuis_latin1((*texte)->octets);
    return std::string((*texte)->octets.begin(), (*texte)->octets.end());
  }
  if (!formes.empty()) return FormeIllisible{formes.front().second};
  return PressePapiersVide{};
}

tl::expected<std::string, EchecDuCollage> lire_texte_du_presse_papiers(const LimitesDuCollage& limites,
                                                                      const std::atomic<bool>* abandon) {
  Display* d = x11::ouvrir();
  if (!d) return tl::unexpected(Echec{Echec::Genre::PasDAffichage, {}});
  Lecteur l(d, limites, abandon);
  const Window proprietaire = XGetSelectionOwner(d, l.a_.clipboard);
  if (proprietaire == None) return std::string();
  if (std::optional<Offre> nous = notre_offre(proprietaire))
    return nous->texte ? std::string(nous->texte->begin(), nous->texte->end()) : std::string();
  // UTF-8 when the owner has it, else Latin-1, the text form of old owners (some hand it over
  // even when asked for UTF-8). The reply's type says what the bytes are: an owner of one content
  // answers every form with it under its own type (an image's bytes as image/png): a reply typed
  // otherwise than as text ends the reading with no text, without asking the other forms for the
  // same bytes again. Only a reply typed as text, in valid UTF-8 when it says UTF-8, is a text.
  for (Atom cible : {l.a_.utf8, l.a_.texte_brut, Atom{XA_STRING}}) {
    auto p = l.convertir(cible);
    if (!p) return tl::unexpected(p.error());
    if (!*p) continue;
    if ((*p)->type == XA_STRING) return depuis_latin1((*p)->octets);
    if ((*p)->type != l.a_.utf8 && (*p)->type != l.a_.texte_brut) return std::string();
    std::string texte((*p)->octets.begin(), (*p)->octets.end());
    if (utf8_valide(texte)) return texte;
  }
  return std::string();
}

}  // namespace kestrani::plateforme
