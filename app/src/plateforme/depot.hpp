// Files dragged from other programs onto our windows: on X11 an XDND target on a connection and a
// thread of our own. Each window it takes in points the desktop's drags at a hidden window of
// ours, which knows at every moment whether files are being dragged over that window and keeps the
// files dropped on it until they are taken.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace kestrani::plateforme {

class CibleDeDepot {
 public:
  // `reveil` is called from the target's thread with the native window whose hover state changed
  // or that received files (it should only ask for a repaint). Fails when there is no display or
  // the system makes no thread.
  static tl::expected<std::shared_ptr<CibleDeDepot>, std::string> ouvrir(std::function<void(std::uint64_t)> reveil);
  ~CibleDeDepot();
  CibleDeDepot(const CibleDeDepot&) = delete;
  CibleDeDepot& operator=(const CibleDeDepot&) = delete;

  // Takes a native window in (its drags come here from now on), or lets it go.
  void accueillir(std::uint64_t fenetre);
  void oublier(std::uint64_t fenetre);
  // Whether files are being dragged over the window now.
  bool survolee(std::uint64_t fenetre) const;
  // The paths dropped on the window since the last call, in order.
  std::vector<std::string> prendre_deposes(std::uint64_t fenetre);

  struct Interne;
  explicit CibleDeDepot(std::unique_ptr<Interne> i);

 private:
  std::unique_ptr<Interne> i_;
};

}  // namespace kestrani::plateforme
