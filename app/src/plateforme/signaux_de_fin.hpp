// The signals that ask the program to end: SIGTERM (the session ends, a service manager stops
// it), SIGINT (Ctrl+C in its terminal) and SIGHUP (its terminal went). No handler of ours runs for
// them: they stay blocked in every thread of the program, and a thread of their own reads them for
// as long as the process runs. Until the event loop runs, nothing waits to be written: one ends
// the process at once, with the status a quit gives. While the loop runs, one asks the program's
// end (demander_la_fin), which the loop then carries out as a quit. Once the end is asked, by a
// signal or otherwise, one ends the process at once (terminer). Every child of ours starts with no
// signal blocked.
#pragma once

#include <functional>

namespace kestrani::plateforme {

// Blocks them in the calling thread, and so in every thread it starts from then on, and starts
// their reading, one that came before included: the first thing main does, before any thread
// starts (a thread that let one through would take it, and its default action would end the
// program at once). Without a thread to read them, or once its reading fails, they are let through
// again, as the standard error says: their default action ends the program.
void veiller_sur_les_signaux_de_fin();

// The program's end as its event loop meets it. While it lives, an end signal asks the program's
// end, with the status a quit gives, then runs `reveiller` on the reading thread, for the loop to
// carry it out (arret_demande). Its own end, as the loop's application goes, asks the program's end
// if nothing asked it before (a quit): the end's bound holds over all the application does then.
class FinDeLaBoucle {
 public:
  explicit FinDeLaBoucle(std::function<void()> reveiller);
  ~FinDeLaBoucle();
  FinDeLaBoucle(const FinDeLaBoucle&) = delete;
  FinDeLaBoucle& operator=(const FinDeLaBoucle&) = delete;
};

}  // namespace kestrani::plateforme
