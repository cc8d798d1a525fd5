// The atoms and messages of the XDND protocol, shared by the drag source and the drop target.
// Only the plateforme sources and the tests' XDND peers include this file.
#pragma once

#include <X11/Xlib.h>

#include "plateforme/x11.hpp"

namespace kestrani::plateforme::xdnd {

// The highest protocol version we speak.
constexpr long VERSION = 5;

struct Atomes {
  Atom aware, proxy, enter, position, status, leave, drop, finished, selection, copie, liste_de_types, uri, targets,
      propriete;
  explicit Atomes(Display* d)
      : aware(x11::atome(d, "XdndAware")),
        proxy(x11::atome(d, "XdndProxy")),
        enter(x11::atome(d, "XdndEnter")),
        position(x11::atome(d, "XdndPosition")),
        status(x11::atome(d, "XdndStatus")),
        leave(x11::atome(d, "XdndLeave")),
        drop(x11::atome(d, "XdndDrop")),
        finished(x11::atome(d, "XdndFinished")),
        selection(x11::atome(d, "XdndSelection")),
        copie(x11::atome(d, "XdndActionCopy")),
        liste_de_types(x11::atome(d, "XdndTypeList")),
        uri(x11::atome(d, "text/uri-list")),
        targets(x11::atome(d, "TARGETS")),
        propriete(x11::atome(d, "KESTRANI_XDND")) {}
};

// Sends a protocol message to `destinataire` about window `fenetre` (they differ when the target
// names a proxy), with the five data words.
inline void envoyer(Display* d, Window destinataire, Window fenetre, Atom type, long l0, long l1 = 0, long l2 = 0,
                    long l3 = 0, long l4 = 0) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = fenetre;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(d, destinataire, False, NoEventMask, &e);
  XFlush(d);
}

}  // namespace kestrani::plateforme::xdnd
