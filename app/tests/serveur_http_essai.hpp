// A small web server for the tests, on the loopback: plain HTTP, or HTTPS with the certificate and
// key given. One request per connection, answered from a table of raw request paths (escapes such
// as %2F kept as the client sent them), a 404 anywhere else; it notes the paths asked for. A body
// may also be endless, for clients that must stop reading by themselves, or sent slowly, piece by
// piece, or held back until the test lets it go.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace essai {

struct ReponseHttp {
  int code = 200;
  std::string corps;
  std::string lieu;             // Location, for a redirection
  bool longueur_connue = true;  // false: no Content-Length, the body ends when the connection does
  bool sans_fin = false;        // no Content-Length, the body sent again and again until the client leaves
  std::size_t morceau = 0;      // when set, the body goes in pieces of this many bytes,
  std::chrono::milliseconds pause{0};  // each after this pause
  std::function<void()> avant_le_corps{};  // run on the server's thread between the headers and the body
};

class ServeurHttp {
 public:
  struct Tls {
    std::filesystem::path certificat;  // the chain, PEM
    std::filesystem::path cle;
  };

  explicit ServeurHttp(const std::optional<Tls>& tls = std::nullopt) {
    if (tls) {
      // OpenSSL writes with write(2): a client leaving mid-answer must not end the tests.
      std::signal(SIGPIPE, SIG_IGN);
      ctx_ = SSL_CTX_new(TLS_server_method());
      if (ctx_ == nullptr || SSL_CTX_use_certificate_chain_file(ctx_, tls->certificat.c_str()) != 1 ||
          SSL_CTX_use_PrivateKey_file(ctx_, tls->cle.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(ctx_);
        throw std::runtime_error("TLS context");
      }
    }
    ecoute_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t taille = sizeof adresse;
    if (ecoute_ < 0 || ::bind(ecoute_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 ||
        ::listen(ecoute_, 16) != 0 || ::getsockname(ecoute_, reinterpret_cast<sockaddr*>(&adresse), &taille) != 0 ||
        ::pipe2(arret_, O_CLOEXEC) != 0) {
      fermer();
      throw std::runtime_error("listening socket");
    }
    port_ = ntohs(adresse.sin_port);
    fil_ = std::thread([this] { boucle(); });
  }
  ~ServeurHttp() {
    (void)!::write(arret_[1], "x", 1);
    fil_.join();
    fermer();
  }
  ServeurHttp(const ServeurHttp&) = delete;
  ServeurHttp& operator=(const ServeurHttp&) = delete;

  std::string origine() const { return (ctx_ ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port_) + "/"; }
  std::uint16_t port() const { return port_; }

  void servir(const std::string& chemin, ReponseHttp reponse) {
    std::lock_guard l(m_);
    routes_[chemin] = std::move(reponse);
  }
  void oublier() {
    std::lock_guard l(m_);
    routes_.clear();
    demandes_.clear();
  }
  void oublier_demandes() {
    std::lock_guard l(m_);
    demandes_.clear();
  }
  std::vector<std::string> demandes() {
    std::lock_guard l(m_);
    return demandes_;
  }

 private:
  // A connection's reads and writes, through TLS when the server speaks it.
  struct Connexion {
    int client;
    SSL* tls;
    long lire(char* tampon, std::size_t taille) const {
      return tls ? SSL_read(tls, tampon, static_cast<int>(taille)) : ::recv(client, tampon, taille, 0);
    }
    long ecrire(const char* octets, std::size_t taille) const {
      taille = std::min<std::size_t>(taille, 16384);
      return tls ? SSL_write(tls, octets, static_cast<int>(taille)) : ::send(client, octets, taille, MSG_NOSIGNAL);
    }
  };

  void boucle() {
    for (;;) {
      pollfd attente[2] = {{ecoute_, POLLIN, 0}, {arret_[0], POLLIN, 0}};
      if (::poll(attente, 2, -1) < 0) continue;
      if (attente[1].revents != 0) return;
      const int client = ::accept4(ecoute_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const timeval delai{10, 0};
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
      ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &delai, sizeof delai);
      if (!ctx_) {
        repondre({client, nullptr});
      } else {
        SSL* s = SSL_new(ctx_);
        SSL_set_fd(s, client);
        if (SSL_accept(s) == 1) {
          repondre({client, s});
          SSL_shutdown(s);
        }
        SSL_free(s);
        ERR_clear_error();
      }
      ::close(client);
    }
  }

  void repondre(const Connexion& c) {
    std::string demande;
    char tampon[4096];
    while (demande.find("\r\n\r\n") == std::string::npos && demande.size() < 65536) {
      const long n = c.lire(tampon, sizeof tampon);
      if (n <= 0) return;
      demande.append(tampon, static_cast<std::size_t>(n));
    }
    const std::size_t a = demande.find(' ');
    const std::size_t b = demande.find(' ', a + 1);
    const std::string chemin = a == std::string::npos || b == std::string::npos ? "" : demande.substr(a + 1, b - a - 1);
    ReponseHttp r{404, "not found", "", true};
    {
      std::lock_guard l(m_);
      demandes_.push_back(chemin);
      if (auto i = routes_.find(chemin); i != routes_.end()) r = i->second;
    }
    const char* raison = r.code == 200 ? "OK" : r.code == 302 ? "Found" : r.code == 404 ? "Not Found" : "Other";
    std::string tout = "HTTP/1.1 " + std::to_string(r.code) + " " + raison + "\r\nConnection: close\r\n";
    if (!r.lieu.empty()) tout += "Location: " + r.lieu + "\r\n";
    if (r.longueur_connue && !r.sans_fin) tout += "Content-Length: " + std::to_string(r.corps.size()) + "\r\n";
    tout += "\r\n";
    if (r.morceau == 0 && !r.avant_le_corps) tout += r.corps;
    if (!envoyer(c, tout)) return;
    if (r.avant_le_corps) {
      r.avant_le_corps();
      if (r.morceau == 0 && !envoyer(c, r.corps)) return;
    }
    for (std::size_t fait = 0; r.morceau > 0 && fait < r.corps.size(); fait += r.morceau) {
      std::this_thread::sleep_for(r.pause);
      if (!envoyer(c, r.corps.substr(fait, r.morceau))) return;
    }
    while (r.sans_fin && !r.corps.empty() && envoyer(c, r.corps)) {
    }
  }

  static bool envoyer(const Connexion& c, const std::string& octets) {
    for (std::size_t fait = 0; fait < octets.size();) {
      const long n = c.ecrire(octets.data() + fait, octets.size() - fait);
      if (n <= 0) return false;
      fait += static_cast<std::size_t>(n);
    }
    return true;
  }

  void fermer() {
    for (int f : {arret_[0], arret_[1], ecoute_})
      if (f >= 0) ::close(f);
    SSL_CTX_free(ctx_);
  }

  SSL_CTX* ctx_ = nullptr;
  int ecoute_ = -1;
  int arret_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread fil_;
  std::mutex m_;
  std::map<std::string, ReponseHttp> routes_;
  std::vector<std::string> demandes_;
};

}  // namespace essai
