// The X11 capture source over XCB: the same requests as Xlib's XRRGetMonitors, XShmGetImage,
// XGetWindowProperty and XQueryPointer, but each request's error comes back to the code that
// made it, so a window that vanishes while it is being described only drops that window.
#include "capture/x11.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "boite/echelle.hpp"
#include "boite/jalons.hpp"
#include "capture/pixels_x11.hpp"
#include "langue.hpp"
#include "plateforme/connexion_xcb.hpp"
#include "plateforme/fils.hpp"
#include "plateforme/parallele.hpp"
#include "textes/outils.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace {

// Frees an XCB reply at the end of its scope.
template <class T>
struct Reponse {
  T* r = nullptr;
  explicit Reponse(T* p) : r(p) {}
  Reponse(const Reponse&) = delete;
  Reponse& operator=(const Reponse&) = delete;
  ~Reponse() { std::free(r); }
  T* operator->() const { return r; }
  explicit operator bool() const { return r != nullptr; }
};

constexpr const char* NOMS_D_ATOMES[] = {
    "_NET_CLIENT_LIST_STACKING", "_NET_WM_NAME", "_NET_WM_PID", "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SKIP_TASKBAR", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_DESKTOP",
    "_NET_CURRENT_DESKTOP", "_NET_WORKAREA", "_NET_FRAME_EXTENTS", "_GTK_FRAME_EXTENTS",
    // Window types that are parts of an application or of the desktop, never a window to pick.
    "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_DND"};
enum Atome : std::size_t {
  LISTE_EMPILEE, NOM_WM, PID, ETAT, ETAT_CACHEE, ETAT_HORS_BARRE, WM_STATE, TYPE, BUREAU, BUREAU_COURANT,
  ZONE_DE_TRAVAIL, BORDS_DU_CADRE, BORDS_GTK, PREMIER_TYPE_EXCLU, NOMBRE_D_ATOMES = std::size(NOMS_D_ATOMES)
};

// A shared memory segment that the server and we both have attached: the server writes a screen
// into it, we read it.
struct Segment {
  int id = -1;
  void* adresse = nullptr;
  xcb_shm_seg_t seg = 0;
  std::size_t taille = 0;
};

// One connection of the source, shared by the UI thread and the capture threads (XCB is
// thread-safe); a capture thread left running keeps it alive.
struct Connexion {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* ecran = nullptr;
  std::array<xcb_atom_t, NOMBRE_D_ATOMES> atomes{};
  std::atomic<bool> shm{false};  // cleared when the server cannot attach our segments (a remote display)
  bool pixmaps_partages = false;  // the server makes pixmaps over a segment
  FormatX11 format;  // how the server lays out the screen's pixels

  // Segments are kept from one capture to the next: a fresh one costs the server and us a page
  // fault per 4 KiB page (8,100 for a 3840 × 2160 screen), several times the copy itself.
  std::mutex verrou_des_segments;
  std::vector<Segment> segments_libres;

  // A free segment of at least that size, made when none is; none when shared memory fails.
  std::optional<Segment> prendre_segment(std::size_t taille) {
    {
      std::lock_guard v(verrou_des_segments);
      auto meilleur = segments_libres.end();
      for (auto it = segments_libres.begin(); it != segments_libres.end(); ++it)
        if (it->taille >= taille && (meilleur == segments_libres.end() || it->taille < meilleur->taille)) meilleur = it;
      if (meilleur != segments_libres.end()) {
        Segment s = *meilleur;
        segments_libres.erase(meilleur);
        return s;
      }
    }
    boite::jalon("segment neuf");
    Segment s;
    s.taille = taille;
    s.id = shmget(IPC_PRIVATE, taille, IPC_CREAT | 0600);
    if (s.id < 0) return std::nullopt;
    s.adresse = shmat(s.id, nullptr, SHM_RDONLY);
    if (s.adresse == reinterpret_cast<void*>(-1)) {
      shmctl(s.id, IPC_RMID, nullptr);
      return std::nullopt;
    }
    s.seg = xcb_generate_id(c);
    xcb_generic_error_t* refus = xcb_request_check(c, xcb_shm_attach_checked(c, s.seg, static_cast<std::uint32_t>(s.id), 0));
    // Marked for removal at once: it goes away with its last attachment, whatever happens next.
    shmctl(s.id, IPC_RMID, nullptr);
    if (refus) {
      std::free(refus);
      shmdt(s.adresse);
      shm = false;
      return std::nullopt;
    }
    return s;
  }

  // Keeps the segment for the next capture; beyond eight free ones (monitors come and go) the
  // smallest is let go.
  void rendre_segment(Segment s) {
    std::lock_guard v(verrou_des_segments);
    segments_libres.push_back(s);
    if (segments_libres.size() > 8) {
      auto plus_petit = std::min_element(segments_libres.begin(), segments_libres.end(),
                                         [](const Segment& a, const Segment& b) { return a.taille < b.taille; });
      xcb_shm_detach(c, plus_petit->seg);
      xcb_flush(c);
      shmdt(plus_petit->adresse);
      segments_libres.erase(plus_petit);
    }
  }

  ~Connexion() {
    for (const Segment& s : segments_libres) shmdt(s.adresse);
    if (c) xcb_disconnect(c);
  }
};

tl::expected<std::shared_ptr<Connexion>, std::string> connecter() {
  auto x = plateforme::connecter_xcb();
  if (!x) return tl::unexpected(phrase_de_connexion_x(x.error()));
  auto cx = std::make_shared<Connexion>();
  cx->c = x->c;
  cx->ecran = x->ecran;
  std::array<xcb_intern_atom_cookie_t, NOMBRE_D_ATOMES> cookies;
  for (std::size_t i = 0; i < NOMBRE_D_ATOMES; ++i)
    cookies[i] = xcb_intern_atom(cx->c, 0, static_cast<std::uint16_t>(std::strlen(NOMS_D_ATOMES[i])), NOMS_D_ATOMES[i]);
  for (std::size_t i = 0; i < NOMBRE_D_ATOMES; ++i)
    if (Reponse r{xcb_intern_atom_reply(cx->c, cookies[i], nullptr)}) cx->atomes[i] = r->atom;

  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(cx->c, &xcb_shm_id);
  cx->shm = shm && shm->present;
  if (cx->shm)
    if (Reponse v{xcb_shm_query_version_reply(cx->c, xcb_shm_query_version(cx->c), nullptr)})
      cx->pixmaps_partages = v->shared_pixmaps && v->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;

  const xcb_setup_t* setup = xcb_get_setup(cx->c);
  FormatX11& f = cx->format;
  f = {cx->ecran->root_depth, 0, 0, 0, 0, 0, setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST};
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
    if (it.data->depth == f.profondeur) {
      f.bits_par_pixel = it.data->bits_per_pixel;
      f.bourrage_de_ligne = it.data->scanline_pad;
    }
  for (auto d = xcb_screen_allowed_depths_iterator(cx->ecran); d.rem; xcb_depth_next(&d))
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->visual_id == cx->ecran->root_visual) {
        f.rouge = v.data->red_mask;
        f.vert = v.data->green_mask;
        f.bleu = v.data->blue_mask;
      }
  return cx;
}

// A property's raw value, none when the window has none (or is gone).
struct Propriete {
  xcb_atom_t type = XCB_NONE;
  std::uint8_t format = 0;
  std::vector<std::uint8_t> octets;

  std::vector<std::uint32_t> valeurs() const {
    std::vector<std::uint32_t> v;
    if (format != 32) return v;
    v.resize(octets.size() / 4);
    std::memcpy(v.data(), octets.data(), v.size() * 4);
    return v;
  }
  std::string texte() const { return std::string(octets.begin(), octets.end()); }
};

xcb_get_property_cookie_t demander(xcb_connection_t* c, xcb_window_t w, xcb_atom_t propriete) {
  return xcb_get_property(c, 0, w, propriete, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 16);
}

std::optional<Propriete> recevoir(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  Reponse r{xcb_get_property_reply(c, cookie, nullptr)};
  if (!r || r->type == XCB_NONE) return std::nullopt;
  const auto* d = static_cast<const std::uint8_t*>(xcb_get_property_value(r.r));
  return Propriete{r->type, r->format, std::vector<std::uint8_t>(d, d + xcb_get_property_value_length(r.r))};
}

std::optional<RectBureau> intersection(const RectBureau& a, const RectBureau& b) {
  const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const double x1 = std::min(a.x + a.largeur, b.x + b.largeur), y1 = std::min(a.y + a.hauteur, b.y + b.hauteur);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return RectBureau{x0, y0, x1 - x0, y1 - y0};
}

// Latin-1 (the STRING type of WM_NAME) to UTF-8.
std::string latin1_en_utf8(const std::string& s) {
  std::string r;
  for (unsigned char ch : s) {
    if (ch < 0x80) {
      r += static_cast<char>(ch);
    } else {
      r += static_cast<char>(0xc0 | ch >> 6);
      r += static_cast<char>(0x80 | (ch & 0x3f));
    }
  }
  return r;
}

// A title as read, none when it is empty or only blanks.
std::optional<std::string> titre_lisible(const Propriete& p) {
  if (p.format != 8) return std::nullopt;
  std::string texte = p.type == XCB_ATOM_STRING ? latin1_en_utf8(p.texte()) : utf8_avec_remplacement(p.texte());
  while (!texte.empty() && texte.back() == '\0') texte.pop_back();
  if (sans_blancs(texte).empty()) return std::nullopt;
  return texte;
}

// WM_CLASS holds the instance then the class, each NUL-terminated: the class names the program.
std::optional<std::string> application_de(const Propriete& p) {
  if (p.format != 8) return std::nullopt;
  const std::string s = p.texte();
  const std::size_t fin_instance = s.find('\0');
  const std::string instance = s.substr(0, fin_instance);
  std::string classe = fin_instance == std::string::npos ? std::string() : s.substr(fin_instance + 1);
  classe = classe.substr(0, classe.find('\0'));
  const std::string nom = utf8_avec_remplacement(sans_blancs(classe).empty() ? instance : classe);
  if (sans_blancs(nom).empty()) return std::nullopt;
  return std::string(sans_blancs(nom));
}

// The frame the server just wrote into the segment, left to it as a pixmap over that segment:
// the overlay's background is made from it without a pixel sent. The segment is lent to the
// pixmap and goes back among the free ones when the last holder lets the picture go. None when
// the server makes no pixmap over a segment (the segment then stays with the caller).
std::shared_ptr<const boite::ImageDuServeur> laisser_au_serveur(const std::shared_ptr<Connexion>& cx, const Segment& s,
                                                              std::uint16_t largeur, std::uint16_t hauteur) {
  Connexion& x = *cx;
  if (!x.pixmaps_partages) return nullptr;
  const xcb_pixmap_t pixmap = xcb_generate_id(x.c);
  // Checked: the answer also says the pixmap exists before another connection is told of it.
  if (xcb_generic_error_t* refus = xcb_request_check(
          x.c, xcb_shm_create_pixmap_checked(x.c, pixmap, x.ecran->root, largeur, hauteur, x.ecran->root_depth, s.seg, 0))) {
    std::free(refus);
    return nullptr;
  }
  return std::shared_ptr<const boite::ImageDuServeur>(
      new boite::ImageDuServeur{pixmap, largeur, hauteur}, [cx, s](const boite::ImageDuServeur* image) {
        xcb_free_pixmap(cx->c, static_cast<xcb_pixmap_t>(image->pixmap));
        xcb_flush(cx->c);
        cx->rendre_segment(s);
        boite::jalon("segment rendu");
        delete image;
      });
}

class AccesXcb final : public AccesX11 {
 public:
  tl::expected<std::vector<Moniteur>, std::string> moniteurs() override;
  tl::expected<void, std::string> fil_de_capture(const Moniteur& moniteur, ExpediteurCapture envoi) override;
  std::vector<FenetreCapturable> lister_les_fenetres() override;
  std::optional<PointBureau> position_du_curseur() override;
  double echelle() override;
  void preparer() override;

 private:
  // The connection, made again when the last one broke.
  tl::expected<std::shared_ptr<Connexion>, std::string> connexion() {
    std::lock_guard v(verrou_);
    if (connexion_ && !xcb_connection_has_error(connexion_->c)) return connexion_;
    auto cx = connecter();
    if (cx) connexion_ = *cx;
    return cx;
  }

  std::mutex verrou_;
  std::shared_ptr<Connexion> connexion_;
};

double AccesXcb::echelle() {
  std::optional<std::string> ressources;
  if (auto cx = connexion()) {
    const std::optional<Propriete> p = recevoir((*cx)->c, demander((*cx)->c, (*cx)->ecran->root, XCB_ATOM_RESOURCE_MANAGER));
    if (p && p->type == XCB_ATOM_STRING && p->format == 8) ressources = p->texte();
  }
  return boite::echelle_du_bureau(ressources ? std::optional<std::string_view>(*ressources) : std::nullopt);
}

tl::expected<std::vector<AccesX11::Moniteur>, std::string> AccesXcb::moniteurs() {
  auto cx = connexion();
  if (!cx) return tl::unexpected(std::move(cx.error()));
  xcb_connection_t* c = (*cx)->c;
  const xcb_window_t racine = (*cx)->ecran->root;
  const auto& a = (*cx)->atomes;
  const auto zone_cookie = demander(c, racine, a[ZONE_DE_TRAVAIL]);
  const auto bureau_cookie = demander(c, racine, a[BUREAU_COURANT]);

  std::vector<Moniteur> liste;
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
  if (randr && randr->present) {
    Reponse version{xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr)};
    if (version && (version->major_version > 1 || version->minor_version >= 5)) {
      Reponse r{xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, racine, 1), nullptr)};
      if (r) {
        std::vector<xcb_get_atom_name_cookie_t> noms;
        for (auto it = xcb_randr_get_monitors_monitors_iterator(r.r); it.rem; xcb_randr_monitor_info_next(&it)) {
          const RectBureau rect{static_cast<double>(it.data->x), static_cast<double>(it.data->y),
                                static_cast<double>(it.data->width), static_cast<double>(it.data->height)};
          liste.push_back({rect, rect, {}});
          noms.push_back(xcb_get_atom_name(c, it.data->name));
        }
        for (std::size_t i = 0; i < noms.size(); ++i) {
          Reponse n{xcb_get_atom_name_reply(c, noms[i], nullptr)};
          liste[i].nom = n ? utf8_avec_remplacement(std::string_view(xcb_get_atom_name_name(n.r),
                                                                     xcb_get_atom_name_name_length(n.r)))
                           : textes().ecran_n(std::to_string(i + 1));
        }
      }
    }
  }
  if (liste.empty()) {
    // No RandR monitors: the whole screen is one monitor.
    const RectBureau rect{0, 0, static_cast<double>((*cx)->ecran->width_in_pixels),
                          static_cast<double>((*cx)->ecran->height_in_pixels)};
    liste.push_back({rect, rect, textes().ecran_n("1")});
  }

  // The work area of the current desktop, where the window manager publishes one, clipped to
  // each monitor; the monitor itself where it does not or they do not meet.
  const std::optional<Propriete> zone = recevoir(c, zone_cookie);
  const std::optional<Propriete> bureau = recevoir(c, bureau_cookie);
  if (zone) {
    const std::vector<std::uint32_t> v = zone->valeurs();
    std::size_t d = 0;
    if (bureau && !bureau->valeurs().empty()) d = bureau->valeurs()[0];
    if ((d + 1) * 4 > v.size()) d = 0;
    if (v.size() >= 4) {
      const RectBureau travail{static_cast<double>(static_cast<std::int32_t>(v[d * 4])),
                               static_cast<double>(static_cast<std::int32_t>(v[d * 4 + 1])),
                               static_cast<double>(v[d * 4 + 2]), static_cast<double>(v[d * 4 + 3])};
      for (Moniteur& m : liste)
        if (auto i = intersection(m.rectangle, travail)) m.zone_de_travail = *i;
    }
  }
  return liste;
}

tl::expected<void, std::string> AccesXcb::fil_de_capture(const Moniteur& m, ExpediteurCapture envoi) {
  auto cx = connexion();
  if (!cx) return tl::unexpected(std::move(cx.error()));
  Connexion& x = **cx;
  const Textes& t = textes();
  const auto format = format_lisible(x.format);
  if (!format) {
    envoi.envoyer(tl::unexpected(t.lecture_image(format.error())));
    return {};
  }
  const auto gx = static_cast<std::int16_t>(m.rectangle.x), gy = static_cast<std::int16_t>(m.rectangle.y);
  const auto largeur = static_cast<std::uint16_t>(m.rectangle.largeur);
  const auto hauteur = static_cast<std::uint16_t>(m.rectangle.hauteur);
  const std::uint64_t pas = pas_de_ligne(x.format, largeur);
  const auto envoyer_lignes = [&](std::span<const std::uint8_t> octets,
                                  std::shared_ptr<const boite::ImageDuServeur> au_serveur) {
    boite::jalon("ecran lu");
    auto pixels = copier_lignes_en_parallele(octets, pas, largeur, hauteur, *format);
    boite::jalon("ecran converti");
    if (pixels) {
      envoi.envoyer(ImageBrute{std::move(*pixels), largeur, hauteur, std::move(au_serveur)});
    } else {
      envoi.envoyer(tl::unexpected(std::move(pixels.error())));
    }
  };
  const auto envoyer_erreur = [&](xcb_generic_error_t* erreur) {
    const std::uint8_t code = erreur ? erreur->error_code : 0;
    std::free(erreur);
    envoi.envoyer(tl::unexpected(t.lecture_image(plateforme::nom_d_erreur_x(code))));
  };

  // Through shared memory the server writes the pixels straight into our segment; without it
  // (a remote display) they come in the reply.
  if (x.shm) {
    if (std::optional<Segment> s = x.prendre_segment(pas * hauteur)) {
      xcb_generic_error_t* erreur = nullptr;
      Reponse r{xcb_shm_get_image_reply(
          x.c, xcb_shm_get_image(x.c, x.ecran->root, gx, gy, largeur, hauteur, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, s->seg, 0),
          &erreur)};
      if (!r) {
        envoyer_erreur(erreur);
        x.rendre_segment(*s);
        return {};
      }
      auto au_serveur = laisser_au_serveur(*cx, *s, largeur, hauteur);
      if (!au_serveur) x.rendre_segment(*s);
      envoyer_lignes({static_cast<const std::uint8_t*>(s->adresse), std::min<std::size_t>(r->size, s->taille)},
                     std::move(au_serveur));
      return {};
    }
  }
  xcb_generic_error_t* erreur = nullptr;
  Reponse r{xcb_get_image_reply(
      x.c, xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.ecran->root, gx, gy, largeur, hauteur, ~0u), &erreur)};
  if (r) {
    envoyer_lignes({xcb_get_image_data(r.r), static_cast<std::size_t>(xcb_get_image_data_length(r.r))}, nullptr);
  } else {
    envoyer_erreur(erreur);
  }
  return {};
}

std::vector<FenetreCapturable> AccesXcb::lister_les_fenetres() {
  std::vector<FenetreCapturable> liste;
  auto cx = connexion();
  if (!cx) return liste;
  xcb_connection_t* c = (*cx)->c;
  const xcb_window_t racine = (*cx)->ecran->root;
  const auto& a = (*cx)->atomes;

  // Bottom-most first in both sources: the window manager's stacking list of client windows,
  // else (no window manager) the root's children.
  std::vector<xcb_window_t> fenetres;
  const auto pile = recevoir(c, demander(c, racine, a[LISTE_EMPILEE]));
  const auto bureau = recevoir(c, demander(c, racine, a[BUREAU_COURANT]));
  if (pile && pile->type == XCB_ATOM_WINDOW) {
    for (std::uint32_t w : pile->valeurs()) fenetres.push_back(w);
  } else if (Reponse arbre{xcb_query_tree_reply(c, xcb_query_tree(c, racine), nullptr)}) {
    const xcb_window_t* enfants = xcb_query_tree_children(arbre.r);
    fenetres.assign(enfants, enfants + xcb_query_tree_children_length(arbre.r));
  }
  std::reverse(fenetres.begin(), fenetres.end());
  const std::vector<std::uint32_t> bureau_courant = bureau ? bureau->valeurs() : std::vector<std::uint32_t>{};
  const std::uint32_t pid = static_cast<std::uint32_t>(getpid());

  // Every question about every window goes out before the first answer is awaited.
  enum Question { ETAT_Q, WM_STATE_Q, TYPE_Q, BUREAU_Q, PID_Q, NOM_Q, WM_NAME_Q, CLASSE_Q, BORDS_Q, GTK_Q, NOMBRE_Q };
  struct Questions {
    xcb_get_window_attributes_cookie_t attributs;
    xcb_get_geometry_cookie_t geometrie;
    xcb_translate_coordinates_cookie_t position;
    std::array<xcb_get_property_cookie_t, NOMBRE_Q> proprietes;
  };
  const std::array<xcb_atom_t, NOMBRE_Q> proprietes = {a[ETAT],           a[WM_STATE], a[TYPE],         a[BUREAU],
                                                       a[PID],            a[NOM_WM],   XCB_ATOM_WM_NAME, XCB_ATOM_WM_CLASS,
                                                       a[BORDS_DU_CADRE], a[BORDS_GTK]};
  std::vector<Questions> questions;
  for (xcb_window_t w : fenetres) {
    Questions q{xcb_get_window_attributes(c, w), xcb_get_geometry(c, w), xcb_translate_coordinates(c, w, racine, 0, 0), {}};
    for (std::size_t i = 0; i < NOMBRE_Q; ++i) q.proprietes[i] = demander(c, w, proprietes[i]);
    questions.push_back(q);
  }

  for (const Questions& q : questions) {
    Reponse attributs{xcb_get_window_attributes_reply(c, q.attributs, nullptr)};
    Reponse geometrie{xcb_get_geometry_reply(c, q.geometrie, nullptr)};
    Reponse position{xcb_translate_coordinates_reply(c, q.position, nullptr)};
    std::array<std::optional<Propriete>, NOMBRE_Q> p;
    for (std::size_t i = 0; i < NOMBRE_Q; ++i) p[i] = recevoir(c, q.proprietes[i]);

    // Shown: mapped and viewable, and not an override-redirect pop-up of some program.
    if (!attributs || attributs->map_state != XCB_MAP_STATE_VIEWABLE || attributs->override_redirect) continue;
    // Not minimized.
    const auto etats = p[ETAT_Q] ? p[ETAT_Q]->valeurs() : std::vector<std::uint32_t>{};
    if (std::find(etats.begin(), etats.end(), a[ETAT_CACHEE]) != etats.end()) continue;
    if (p[WM_STATE_Q] && !p[WM_STATE_Q]->valeurs().empty() && p[WM_STATE_Q]->valeurs()[0] == 3) continue;  // iconic
    // Ours, whatever their kind, are kept for what they hide, never to be offered. A window without
    // a pid is not ours.
    const bool notre = p[PID_Q] && !p[PID_Q]->valeurs().empty() && p[PID_Q]->valeurs()[0] == pid;
    // Not a tool window: a part of a program or of the desktop, or kept out of the taskbar.
    if (!notre && std::find(etats.begin(), etats.end(), a[ETAT_HORS_BARRE]) != etats.end()) continue;
    if (!notre && p[TYPE_Q]) {
      const auto types = p[TYPE_Q]->valeurs();
      if (std::any_of(types.begin(), types.end(), [&](std::uint32_t t) {
            return std::find(a.begin() + PREMIER_TYPE_EXCLU, a.end(), t) != a.end();
          }))
        continue;
    }
    // On the desktop in view (0xFFFFFFFF: on every desktop).
    if (!bureau_courant.empty() && p[BUREAU_Q] && !p[BUREAU_Q]->valeurs().empty()) {
      const std::uint32_t d = p[BUREAU_Q]->valeurs()[0];
      if (d != 0xFFFFFFFFu && d != bureau_courant[0]) continue;
    }
    if (!geometrie || !position) continue;

    // The visible frame: the window grown by the decorations the window manager draws around it,
    // less the invisible shadow a program that draws its own decorations leaves around them.
    double x = position->dst_x, y = position->dst_y;
    double largeur = geometrie->width, hauteur = geometrie->height;
    // Both list the left, right, top and bottom widths.
    const auto bords = [](const std::optional<Propriete>& q) {
      std::array<double, 4> b{};
      if (q && q->valeurs().size() == 4)
        for (std::size_t i = 0; i < 4; ++i) b[i] = q->valeurs()[i];
      return b;
    };
    const auto cadre = bords(p[BORDS_Q]), ombre = bords(p[GTK_Q]);
    x += ombre[0] - cadre[0];
    y += ombre[2] - cadre[2];
    largeur += cadre[0] + cadre[1] - ombre[0] - ombre[1];
    hauteur += cadre[2] + cadre[3] - ombre[2] - ombre[3];
    FenetreCapturable f;
    f.rectangle = {x, y, largeur, hauteur};
    f.notre = notre;
    if (notre) {
      liste.push_back(std::move(f));
      continue;
    }
    if (p[NOM_Q]) f.titre = titre_lisible(*p[NOM_Q]);
    if (!f.titre && p[WM_NAME_Q]) f.titre = titre_lisible(*p[WM_NAME_Q]);
    if (p[CLASSE_Q]) f.application = application_de(*p[CLASSE_Q]);
    liste.push_back(std::move(f));
  }
  return liste;
}

void AccesXcb::preparer() {
  // The workers that convert the rows, started now rather than by the first capture; they sleep
  // until a batch comes.
  plateforme::pool_parallele();
  auto m = moniteurs();
  auto cx = connexion();
  if (!m || !cx || !(*cx)->shm) return;
  Connexion& x = **cx;
  // One segment per monitor, all taken before any is given back, each filled once by the server
  // and read once by us so that both have its pages mapped.
  std::vector<Segment> prets;
  for (const Moniteur& moniteur : *m) {
    const auto largeur = static_cast<std::uint16_t>(moniteur.rectangle.largeur);
    const auto hauteur = static_cast<std::uint16_t>(moniteur.rectangle.hauteur);
    std::optional<Segment> s = x.prendre_segment(std::size_t{largeur} * hauteur * 4);
    if (!s) break;
    std::free(xcb_shm_get_image_reply(
        x.c,
        xcb_shm_get_image(x.c, x.ecran->root, static_cast<std::int16_t>(moniteur.rectangle.x),
                          static_cast<std::int16_t>(moniteur.rectangle.y), largeur, hauteur, ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, s->seg, 0),
        nullptr));
    const volatile std::uint8_t* octets = static_cast<const std::uint8_t*>(s->adresse);
    for (std::size_t i = 0; i < s->taille; i += 4096) (void)octets[i];
    prets.push_back(*s);
  }
  for (const Segment& s : prets) x.rendre_segment(s);
}

std::optional<PointBureau> AccesXcb::position_du_curseur() {
  auto cx = connexion();
  if (!cx) return std::nullopt;
  Reponse r{xcb_query_pointer_reply((*cx)->c, xcb_query_pointer((*cx)->c, (*cx)->ecran->root), nullptr)};
  if (!r || !r->same_screen) return std::nullopt;
  return PointBureau{static_cast<double>(r->root_x), static_cast<double>(r->root_y)};
}

}  // namespace

std::shared_ptr<AccesX11> acces_x11() { return std::make_shared<AccesXcb>(); }

SourceX11::SourceX11() : SourceX11(acces_x11()) {
  // The program's source gets its connection and memory ready in the background, so that the
  // first capture costs no more than the next ones.
  // Without a thread, the first capture prepares them itself.
  (void)plateforme::detacher_fil([acces = acces_] { acces->preparer(); }, plateforme::FinDuFil::Abandonnee);
}

SourceX11::SourceX11(std::shared_ptr<AccesX11> acces, std::chrono::nanoseconds delai)
    : acces_(std::move(acces)), delai_(delai) {}

std::string SourceX11::nom() const { return std::string(textes().source_x11); }

Autorisation SourceX11::autorisation() const { return {std::string(textes().x11_sans_autorisation), true}; }

std::vector<FenetreCapturable> SourceX11::fenetres() const { return acces_->lister_les_fenetres(); }

std::optional<PointBureau> SourceX11::position_curseur() const { return acces_->position_du_curseur(); }

tl::expected<std::vector<EcranCapture>, std::string> SourceX11::capturer_ecrans() const {
  return capturer_les_ecrans(acces_, delai_);
}

tl::expected<std::vector<EcranCapture>, std::string> capturer_les_ecrans(const std::shared_ptr<AccesX11>& acces,
                                                                         std::chrono::nanoseconds delai) {
  const Textes& t = textes();
  auto moniteurs = acces->moniteurs();
  if (!moniteurs) return tl::unexpected(t.enumeration_ecrans(moniteurs.error()));
  if (moniteurs->empty()) return tl::unexpected(std::string(t.aucun_ecran_liste));

  // All monitors are read at once, so they show the same moment; each is awaited in turn.
  std::vector<CaptureEnCours> captures;
  for (const AccesX11::Moniteur& m : *moniteurs)
    captures.emplace_back([acces, m](ExpediteurCapture envoi) { return acces->fil_de_capture(m, std::move(envoi)); });

  const double echelle = acces->echelle();
  std::vector<EcranCapture> ecrans;
  for (std::size_t i = 0; i < moniteurs->size(); ++i) {
    const AccesX11::Moniteur& m = (*moniteurs)[i];
    EcranCapture e;
    e.rectangle = m.rectangle;
    e.zone_de_travail = m.zone_de_travail;
    e.nom = m.nom;
    e.placement = PlacementEcran::Moniteur{i};
    e.index = i;
    e.echelle = echelle;
    MessageCapture message = captures[i].attendre_resultat_capture(delai);
    if (!message) {
      e.image = tl::unexpected(std::move(message.error()));
    } else if (auto image = coeur::nouvelle_image(message->largeur, message->hauteur, std::move(message->pixels))) {
      e.image = std::move(*image);
      e.au_serveur = std::move(message->au_serveur);
    } else {
      e.image = tl::unexpected(texte_affichable(image.error()));
    }
    ecrans.push_back(std::move(e));
  }
  return ecrans;
}

std::string phrase_de_connexion_x(const plateforme::EchecDeConnexionXcb& echec) {
  using G = plateforme::EchecDeConnexionXcb::Genre;
  const Textes& t = textes();
  switch (echec.genre) {
    case G::NomMalForme: return t.connexion_x_impossible(echec.ecran, t.nom_d_affichage_mal_forme);
    case G::EcranAbsent: return t.connexion_x_impossible(echec.ecran, t.ecran_x_absent);
    case G::MemoireInsuffisante: return t.connexion_x_impossible(echec.ecran, t.memoire_x_insuffisante);
    case G::Refusee: break;
  }
  return t.connexion_x_impossible(echec.ecran, "");
}

}  // namespace kestrani
