// The swap of the executables, its undoing, and the putting back of a swap that did not end.
#include "mise_a_jour/remplacement.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "ecriture_atomique.hpp"
#include "langue.hpp"
#include "plateforme/descripteur.hpp"
#include "textes/outils.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace fs = std::filesystem;
using plateforme::Descripteur;
using plateforme::DossierTenu;
using plateforme::erreur_systeme;

namespace {

// In "ancienne" while a swap runs: its record, fields ended by a NUL. First this form's mark, then
// for each pair in order the installed file's name in the installation folder, the identity of the
// file there before the swap, that of the new file, and that of the old program as kept (the
// first one until the keeping gives it another). The former forms (their marks) kept no identity
// of the old program as kept, which is then taken as the one before the swap; the oldest of them
// gave each identity a device number first, which is not read. A record without a mark was
// written before identities were kept: a list of names alone.
constexpr char RELEVE[] = "remplacement-en-cours";
constexpr std::string_view MARQUE_DU_RELEVE = "kestrani/remplacement/4";
constexpr std::string_view MARQUE_SANS_GARDEE = "kestrani/remplacement/3";
constexpr std::string_view MARQUE_AVEC_APPAREIL = "kestrani/remplacement/2";

// The most a record holds: the names of the few programs a swap replaces, and their identities.
constexpr std::size_t TAILLE_MAX_DU_RELEVE = 4096;

Identite identite_de(const struct stat& etat) {
  return {static_cast<std::uint64_t>(etat.st_ino), static_cast<std::uint64_t>(etat.st_size),
          static_cast<std::int64_t>(etat.st_mtim.tv_sec), static_cast<std::int64_t>(etat.st_mtim.tv_nsec)};
}

std::string ecrire_identite(const Identite& i) {
  return fmt::format("{} {} {} {}", i.inode, i.taille, i.secondes, i.nanosecondes);
}

// Its numbers in decimal, one space between them (after a device number that is skipped, for a
// record of the former form); none for anything else.
std::optional<Identite> lire_identite(std::string_view texte, bool avec_appareil) {
  Identite i;
  std::uint64_t appareil = 0;
  const char* p = texte.data();
  const char* const fin = texte.data() + texte.size();
  bool premier = true;
  const auto nombre = [&](auto& valeur) {
    if (!premier && (p == fin || *p++ != ' ')) return false;
    premier = false;
    const auto [q, e] = std::from_chars(p, fin, valeur);
    if (e != std::errc()) return false;
    p = q;
    return true;
  };
  if ((avec_appareil && !nombre(appareil)) || !nombre(i.inode) || !nombre(i.taille) || !nombre(i.secondes) ||
      !nombre(i.nanosecondes) || p != fin)
    return std::nullopt;
  return i;
}

// A name the record may give: the plain name of a file of the installation folder, which is
// neither the staging folder holding the record nor the record itself.
bool nom_d_installe(std::string_view nom, std::string_view preparation) {
  return !nom.empty() && nom != "." && nom != ".." && nom.find('/') == std::string_view::npos && nom != preparation &&
         nom != RELEVE;
}

// The "ancienne" folder of the staging folder `preparation`, both reached held, never through a
// link; none when either is missing.
tl::expected<std::optional<DossierTenu>, plateforme::Refus> tenir_ancienne(const DossierTenu& installation,
                                                                           const std::string& preparation) {
  auto dossier = plateforme::tenir_dans(installation, preparation);
  if (!dossier || !*dossier) return dossier;
  return plateforme::tenir_dans(**dossier, "ancienne");
}

// The name of the old program of pair `i`, kept in "ancienne".
std::string nom_de_gardee(std::size_t i) { return fmt::format("ancienne-{}", i); }

// Whether a temporary name of the kept file `garde` in `ancienne` (garder's, left by a stop before
// its rename) holds the file of identity `identite`.
bool gardee_sous_un_nom_provisoire(const DossierTenu& ancienne, const std::string& garde, const Identite& identite) {
  auto entrees = plateforme::lister_dossier(ancienne);
  if (!entrees) return false;
  return std::any_of(entrees->begin(), entrees->end(), [&](const plateforme::EntreeDeDossier& e) {
    if (!plateforme::est_provisoire_de(e.nom, garde)) return false;
    auto provisoire = identite_dans(ancienne, e.nom);
    return provisoire && *provisoire == identite;
  });
}

std::error_code synchroniser(const DossierTenu& dossier) {
  auto r = plateforme::synchroniser_dossier(dossier);
  return r ? std::error_code() : r.error();
}

// The file systems that have no hard links (or none across these names) say so with these.
bool liens_refuses(int erreur) {
  return erreur == EPERM || erreur == EXDEV || erreur == EMLINK || erreur == ENOTSUP || erreur == EOPNOTSUPP ||
         erreur == ENOSYS;
}

// A copy of the file `source` of `depuis` made as `copie`, a new name of `vers`, with its mode,
// flushed to the disk.
std::error_code copier(const DossierTenu& depuis, const std::string& source, const DossierTenu& vers,
                       const std::string& copie) {
  const Descripteur lu(::openat(depuis.fd(), source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat etat {};
  if (!lu.valide() || ::fstat(lu.get(), &etat) != 0) return erreur_systeme();
  Descripteur ecrit(::openat(vers.fd(), copie.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             etat.st_mode & 07777));
  if (!ecrit.valide()) return erreur_systeme();
  // The mode again: the creation's went through the umask.
  if (::fchmod(ecrit.get(), etat.st_mode & 07777) != 0) return erreur_systeme();
  std::vector<char> tampon(1 << 20);
  for (;;) {
    const ssize_t n = ::read(lu.get(), tampon.data(), tampon.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return erreur_systeme();
    if (n == 0) break;
    for (ssize_t fait = 0; fait < n;) {
      const ssize_t w = ::write(ecrit.get(), tampon.data() + fait, static_cast<std::size_t>(n - fait));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return erreur_systeme();
      fait += w;
    }
  }
  if (::fsync(ecrit.get()) != 0 || ecrit.fermer() != 0) return erreur_systeme();
  return {};
}

// Keeps the file `nom` of `depuis` (an installed program, or a new file that takes several
// places) as `garde` in `ancienne`: a hard link, or a copy where links are refused, made under a
// temporary name and given its name once whole on the disk, then the folder flushed. A kept file
// is never a part of one.
std::error_code garder(const DossierTenu& depuis, const std::string& nom, const DossierTenu& ancienne,
                       const std::string& garde) {
  const std::string provisoire = plateforme::nom_provisoire(garde);
  std::error_code erreur;
  if (::linkat(depuis.fd(), nom.c_str(), ancienne.fd(), provisoire.c_str(), 0) != 0) {
    if (!liens_refuses(errno)) return erreur_systeme();
    erreur = copier(depuis, nom, ancienne, provisoire);
  }
  if (!erreur && ::renameat(ancienne.fd(), provisoire.c_str(), ancienne.fd(), garde.c_str()) != 0)
    erreur = erreur_systeme();
  if (!erreur) erreur = synchroniser(ancienne);
  if (erreur) ::unlinkat(ancienne.fd(), provisoire.c_str(), 0);
  return erreur;
}

// Where a pair's new file is taken from: the folder of the new files, or "ancienne" for a new
// file that takes several places.
struct Source {
  const DossierTenu* dossier;
  std::string nom;
};

// Flushes the new file `source` to the disk, once it is seen to be the file recorded.
std::error_code synchroniser_le_nouveau(const Source& source, const Identite& attendue) {
  const Descripteur fichier(::openat(source.dossier->fd(), source.nom.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat etat {};
  if (!fichier.valide() || ::fstat(fichier.get(), &etat) != 0) return erreur_systeme();
  if (identite_de(etat) != attendue) return std::error_code(ESTALE, std::system_category());
  if (::fsync(fichier.get()) != 0) return erreur_systeme();
  return {};
}

// One entry of a record: an installed name, and for a record that keeps them, the identities of
// the file there before the swap, of the new file and of the old program as kept.
struct Entree {
  std::string nom;
  std::optional<Identite> avant, apres, gardee;
};

// Writes the record of these entries, each with its identities, in place of the one in `ancienne`
// (in one step, flushed to the disk).
std::error_code ecrire_le_releve(const DossierTenu& ancienne, const std::vector<Entree>& entrees) {
  std::string texte(MARQUE_DU_RELEVE);
  texte += '\0';
  for (const Entree& e : entrees) {
    for (const std::string& champ :
         {e.nom, ecrire_identite(*e.avant), ecrire_identite(*e.apres), ecrire_identite(*e.gardee)}) {
      texte += champ;
      texte += '\0';
    }
  }
  auto ecrit = plateforme::ecrire_atomiquement(
      ancienne, RELEVE, std::span(reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size()));
  return ecrit ? std::error_code() : ecrit.error().erreur;
}

// The entries of the record `texte` of the staging folder `preparation`, every name checked;
// none for a record that is not one of ours (the sentence why).
tl::expected<std::vector<Entree>, std::string> lire_le_releve(std::string_view texte, const std::string& preparation,
                                                             const fs::path& releve) {
  std::vector<std::string_view> champs;
  for (std::string_view reste = texte; !reste.empty();) {
    const std::size_t fin = reste.find('\0');
    champs.push_back(reste.substr(0, fin));
    reste = fin == std::string_view::npos ? std::string_view() : reste.substr(fin + 1);
  }
  const std::string_view marque = champs.empty() ? std::string_view() : champs.front();
  const bool avec_appareil = marque == MARQUE_AVEC_APPAREIL;
  const bool avec_gardee = marque == MARQUE_DU_RELEVE;
  const bool identites = avec_appareil || avec_gardee || marque == MARQUE_SANS_GARDEE;
  const std::size_t pas = avec_gardee ? 4 : identites ? 3 : 1;
  const std::size_t premier = identites ? 1 : 0;
  const auto refuse = [&](std::string raison) { return tl::unexpected(formater_libelle_valeur(releve, raison)); };
  // A swap records at least one file: a record that names none (emptied, or cut after its mark)
  // cannot say what was put in place.
  if (champs.size() == premier || (champs.size() - premier) % pas != 0)
    return refuse(std::string(textes().releve_inconnu));
  std::vector<Entree> entrees;
  for (std::size_t i = premier; i < champs.size(); i += pas) {
    if (!nom_d_installe(champs[i], preparation)) return refuse(textes().releve_nom_refuse(citation(champs[i])));
    Entree e{std::string(champs[i]), std::nullopt, std::nullopt, std::nullopt};
    if (identites) {
      e.avant = lire_identite(champs[i + 1], avec_appareil);
      e.apres = lire_identite(champs[i + 2], avec_appareil);
      e.gardee = avec_gardee ? lire_identite(champs[i + 3], false) : e.avant;
      if (!e.avant || !e.apres || !e.gardee) return refuse(std::string(textes().releve_inconnu));
    }
    entrees.push_back(std::move(e));
  }
  return entrees;
}

}  // namespace

tl::expected<std::optional<Identite>, std::error_code> identite_dans(const DossierTenu& dossier,
                                                                    const std::string& nom) {
  struct stat etat {};
  if (::fstatat(dossier.fd(), nom.c_str(), &etat, AT_SYMLINK_NOFOLLOW) != 0) {
    const std::error_code e = erreur_systeme();
    if (plateforme::signifie_absent(e)) return std::nullopt;
    return tl::unexpected(e);
  }
  if (!S_ISREG(etat.st_mode)) return tl::unexpected(std::make_error_code(std::errc::operation_not_supported));
  return identite_de(etat);
}

tl::expected<void, std::string> remplacer_executables(const DossierTenu& installation, const DossierTenu& nouveaux,
                                                      const std::vector<Remplacement>& paires,
                                                      const DossierTenu& preparation,
                                                      const std::function<void()>& entre_les_etapes) {
  const auto etape = [&] {
    if (entre_les_etapes) entre_les_etapes();
  };
  const auto impossible = [&](const std::string& cible, const std::error_code& erreur) {
    return tl::unexpected(
        textes().remplacement_impossible(texte_affichable(installation.chemin() / cible), texte_affichable(erreur)));
  };
  auto tenue = plateforme::tenir_dans(preparation, "ancienne", true, 0755);
  if (!tenue) return tl::unexpected(texte_du_refus(tenue.error()));
  if (!*tenue)  // a file bears the name
    return tl::unexpected(
        texte_chemin_et_erreur(preparation.chemin() / "ancienne", std::make_error_code(std::errc::file_exists)));
  const DossierTenu& ancienne = **tenue;

  // Every file is looked at before anything moves: what the record says of each is what is swapped,
  // and each target is still the file whose version was asked.
  std::vector<Entree> entrees;
  std::vector<Source> sources;
  std::vector<Identite> nouvelles;
  for (std::size_t i = 0; i < paires.size(); ++i) {
    const Remplacement& p = paires[i];
    auto avant = identite_dans(installation, p.cible);
    if (!avant || !*avant)
      return impossible(p.cible, avant ? std::make_error_code(std::errc::no_such_file_or_directory) : avant.error());
    if (p.vue && **avant != *p.vue)
      return tl::unexpected(textes().programme_change(texte_affichable(installation.chemin() / p.cible)));
    // The first rename of a new file takes it away from the folder of the new files: each later
    // place it takes gets its own link to it, or copy, made now.
    Source source{&nouveaux, p.nouveau};
    const auto meme_nouveau = [&](const Remplacement& autre) { return autre.nouveau == p.nouveau; };
    if (std::any_of(paires.begin(), paires.begin() + static_cast<std::ptrdiff_t>(i), meme_nouveau)) {
      source = {&ancienne, fmt::format("nouvelle-{}", i)};
      if (const std::error_code e = garder(nouveaux, p.nouveau, ancienne, source.nom))
        return tl::unexpected(texte_chemin_et_erreur(ancienne.chemin() / source.nom, e));
    }
    auto apres = identite_dans(*source.dossier, source.nom);
    if (!apres || !*apres) {
      const std::error_code e = apres ? std::make_error_code(std::errc::no_such_file_or_directory) : apres.error();
      return tl::unexpected(texte_chemin_et_erreur(source.dossier->chemin() / source.nom, e));
    }
    sources.push_back(std::move(source));
    nouvelles.push_back(**apres);
    entrees.push_back({p.cible, **avant, **apres, **avant});
  }
  if (const std::error_code e = ecrire_le_releve(ancienne, entrees))
    return tl::unexpected(texte_chemin_et_erreur(ancienne.chemin() / RELEVE, e));
  etape();

  std::size_t faites = 0;
  std::error_code erreur;
  std::optional<std::string> en_echec;  // the target the failure names, none for the record
  for (std::size_t i = 0; i < paires.size(); ++i) {
    const Remplacement& p = paires[i];
    en_echec = p.cible;
    if ((erreur = garder(installation, p.cible, ancienne, nom_de_gardee(i)))) break;
    etape();
    // The old program as kept may bear another identity than the one recorded (an overlay copies
    // a file of its lower layer up at its first link, and a copy is another file): the record
    // takes it before the new file takes the name, so that the old program, once put back, is
    // known there whatever stops the putting back.
    auto gardee = identite_dans(ancienne, nom_de_gardee(i));
    if (!gardee || !*gardee) {
      erreur = gardee ? std::make_error_code(std::errc::no_such_file_or_directory) : gardee.error();
      break;
    }
    if (**gardee != entrees[i].gardee) {
      entrees[i].gardee = **gardee;
      if ((erreur = ecrire_le_releve(ancienne, entrees))) {
        en_echec.reset();
        break;
      }
      etape();
    }
    if ((erreur = synchroniser_le_nouveau(sources[i], nouvelles[i]))) break;
    etape();
    if (::renameat(sources[i].dossier->fd(), sources[i].nom.c_str(), installation.fd(), p.cible.c_str()) != 0) {
      erreur = erreur_systeme();
      break;
    }
    faites = i + 1;
    etape();
    // Replaced, but perhaps not for good: undone with the others when the flush fails.
    if ((erreur = synchroniser(installation))) break;
    etape();
  }
  // Every file in place: the record goes, and with it any putting back.
  if (!erreur) {
    if (::unlinkat(ancienne.fd(), RELEVE, 0) == 0) {
      (void)synchroniser(ancienne);
      etape();
      return {};
    }
    erreur = erreur_systeme();
    en_echec.reset();
  }

  bool tout_defait = true;
  for (std::size_t j = faites; j-- > 0;) {
    const std::string& cible = paires[j].cible;
    // The new file stays aside; the old one takes its name back in one step.
    ::linkat(installation.fd(), cible.c_str(), ancienne.fd(), fmt::format("refusee-{}", j).c_str(), 0);
    if (::renameat(ancienne.fd(), nom_de_gardee(j).c_str(), installation.fd(), cible.c_str()) != 0 ||
        synchroniser(installation))
      tout_defait = false;
  }
  // A pair that could not be undone stays recorded: its old program goes back at the next start.
  if (tout_defait) ::unlinkat(ancienne.fd(), RELEVE, 0);
  if (!en_echec) return tl::unexpected(texte_chemin_et_erreur(ancienne.chemin() / RELEVE, erreur));
  return impossible(*en_echec, erreur);
}

std::string texte_du_refus(const plateforme::Refus& refus) {
  return phrase_du_refus(refus, textes().lien_non_suivi_par_la_mise_a_jour);
}

tl::expected<RemiseEnPlace, std::string> remettre_en_place(const DossierTenu& installation,
                                                          const std::string& preparation) {
  auto tenu = tenir_ancienne(installation, preparation);
  if (!tenu) return tl::unexpected(texte_du_refus(tenu.error()));
  if (!*tenu) return RemiseEnPlace::Aucune;
  const DossierTenu& ancienne = **tenu;

  const fs::path releve = ancienne.chemin() / RELEVE;
  auto fichier = plateforme::FichierALire::ouvrir(ancienne, RELEVE);
  if (!fichier) {
    if (plateforme::signifie_absent(fichier.error())) return RemiseEnPlace::Aucune;
    return tl::unexpected(
        phrase_de_lecture_refusee(releve, fichier.error(), textes().lien_non_suivi_par_la_mise_a_jour));
  }
  std::string texte;
  if (auto lu = fichier->lire(texte, TAILLE_MAX_DU_RELEVE + 1); !lu)
    return tl::unexpected(texte_chemin_et_erreur(releve, lu.error()));
  if (texte.size() > TAILLE_MAX_DU_RELEVE)
    return tl::unexpected(texte_chemin_et_erreur(releve, std::make_error_code(std::errc::file_too_large)));
  // Every entry is checked before anything moves: a record that is not one of ours moves nothing.
  auto entrees = lire_le_releve(texte, preparation, releve);
  if (!entrees) return tl::unexpected(std::move(entrees.error()));

  // A kept program goes back only over the very file the swap put in place; a name still holding
  // the file that was there before, or the very file kept of it, needs nothing. Anything else
  // there (installed since), or a record that cannot tell, leaves every program where it is, and
  // the record with them.
  std::vector<std::size_t> a_remettre;
  bool laisser = false;
  for (std::size_t i = 0; i < entrees->size() && !laisser; ++i) {
    const Entree& e = (*entrees)[i];
    // A record written before identities were kept cannot tell.
    if (!e.apres) {
      laisser = true;
      continue;
    }
    auto en_place = identite_dans(installation, e.nom);
    if (!en_place && en_place.error() != std::errc::operation_not_supported)
      return tl::unexpected(texte_chemin_et_erreur(installation.chemin() / e.nom, en_place.error()));
    if (en_place && (*en_place == e.avant || *en_place == e.gardee)) continue;
    auto gardee = identite_dans(ancienne, nom_de_gardee(i));
    // The link that kept it may have given the old program another identity than the one
    // recorded before: an overlay file system copies a file of its lower layer up at its first
    // link, and one that had other links there gets another inode. A swap stopped before the
    // record took that identity left the name and the kept file as one, or the kept file under
    // its temporary name when the link had no name yet.
    if (en_place && gardee && *gardee && *en_place == *gardee) continue;
    if (en_place && *en_place && gardee_sous_un_nom_provisoire(ancienne, nom_de_gardee(i), **en_place)) continue;
    laisser = !en_place || *en_place != e.apres || !gardee || !*gardee;
    if (!laisser) a_remettre.push_back(i);
  }
  if (laisser) return RemiseEnPlace::Laissee;
  for (const std::size_t i : a_remettre) {
    const std::string& nom = (*entrees)[i].nom;
    if (::renameat(ancienne.fd(), nom_de_gardee(i).c_str(), installation.fd(), nom.c_str()) != 0)
      return tl::unexpected(texte_chemin_et_erreur(installation.chemin() / nom, erreur_systeme()));
    if (const std::error_code e = synchroniser(installation))
      return tl::unexpected(texte_chemin_et_erreur(installation.chemin(), e));
  }
  if (::unlinkat(ancienne.fd(), RELEVE, 0) != 0)
    return tl::unexpected(texte_chemin_et_erreur(releve, erreur_systeme()));
  (void)synchroniser(ancienne);
  return RemiseEnPlace::Defaite;
}

std::optional<std::string> oublier_le_remplacement(const DossierTenu& installation, const std::string& preparation) {
  auto ancienne = tenir_ancienne(installation, preparation);
  if (!ancienne) return texte_du_refus(ancienne.error());
  if (!*ancienne) return std::nullopt;
  if (::unlinkat((*ancienne)->fd(), RELEVE, 0) != 0) {
    const std::error_code e = erreur_systeme();
    if (plateforme::signifie_absent(e)) return std::nullopt;
    return texte_chemin_et_erreur((*ancienne)->chemin() / RELEVE, e);
  }
  (void)synchroniser(**ancienne);
  return std::nullopt;
}

}  // namespace kestrani
