// The channel between threads: values in order from every copy of the sender, sends failing and
// waiting values freed once the receiver is gone, a waiting receiver woken by a value or by the
// last sender's going, and the empty ends that default construction and moves leave.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plateforme/canal.hpp"

using kestrani::plateforme::Canal;

namespace {

TEST(Canal, ValuesFromEveryCopyOfTheSenderArriveInOrder) {
  auto [expediteur, recepteur] = Canal<int>::creer();
  const auto copie = expediteur;
  EXPECT_FALSE(recepteur.recevoir().has_value());
  ASSERT_TRUE(expediteur.envoyer(1));
  ASSERT_TRUE(copie.envoyer(2));
  ASSERT_TRUE(expediteur.envoyer(3));
  for (int attendu : {1, 2, 3}) EXPECT_EQ(recepteur.recevoir(), attendu);
  EXPECT_FALSE(recepteur.recevoir().has_value());
}

TEST(Canal, OnceTheReceiverIsGoneSendsFailAndTheValuesWaitingAreFreed) {
  auto [expediteur, recepteur] = Canal<std::shared_ptr<int>>::creer();
  auto valeur = std::make_shared<int>(7);
  std::weak_ptr<int> temoin = valeur;
  ASSERT_TRUE(expediteur.envoyer(std::move(valeur)));
  // Replaced by an empty end, as a window drops its worker's results.
  recepteur = {};
  EXPECT_TRUE(temoin.expired());
  EXPECT_FALSE(expediteur.envoyer(std::make_shared<int>(8)));
  EXPECT_FALSE(recepteur.recevoir().has_value());
}

// The worker's loop: it waits for values and ends once the channel is closed and drained.
TEST(Canal, AWaitingReceiverTakesEveryValueAndEndsWhenTheLastSenderCopyGoes) {
  auto [expediteur, recepteur] = Canal<int>::creer();
  std::mutex m;
  std::condition_variable cv;
  std::vector<int> recus;
  std::thread fil([&, r = std::move(recepteur)]() mutable {
    while (std::optional<int> v = r.attendre()) {
      std::lock_guard l(m);
      recus.push_back(*v);
      cv.notify_all();
    }
  });
  std::optional<Canal<int>::Expediteur> premier(expediteur);
  std::optional<Canal<int>::Expediteur> second(std::move(expediteur));
  ASSERT_TRUE(premier->envoyer(1));
  {
    std::unique_lock l(m);
    cv.wait(l, [&] { return !recus.empty(); });
  }
  // One copy gone while the worker waits on an empty channel: the other still reaches it.
  premier.reset();
  for (int i = 2; i <= 100; ++i) ASSERT_TRUE(second->envoyer(i));
  second.reset();
  fil.join();
  ASSERT_EQ(recus.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(recus[i], i + 1);
}

TEST(Canal, TheValuesSentBeforeTheSenderWentAreStillTaken) {
  auto [expediteur, recepteur] = Canal<int>::creer();
  ASSERT_TRUE(expediteur.envoyer(1));
  ASSERT_TRUE(expediteur.envoyer(2));
  { auto parti = std::move(expediteur); }
  EXPECT_EQ(recepteur.attendre(), 1);
  EXPECT_EQ(recepteur.recevoir(), 2);
  EXPECT_FALSE(recepteur.attendre().has_value());
}

TEST(Canal, EmptyEndsNeitherSendNorReceiveNorWait) {
  Canal<int>::Expediteur expediteur;
  Canal<int>::Recepteur recepteur;
  EXPECT_FALSE(expediteur.envoyer(1));
  EXPECT_FALSE(recepteur.recevoir().has_value());
  EXPECT_FALSE(recepteur.attendre().has_value());

  // Ends moved from are empty too.
  auto [e, r] = Canal<int>::creer();
  auto e2 = std::move(e);
  auto r2 = std::move(r);
  EXPECT_FALSE(e.envoyer(1));
  ASSERT_TRUE(e2.envoyer(2));
  EXPECT_FALSE(r.recevoir().has_value());
  EXPECT_EQ(r2.recevoir(), 2);
}

}  // namespace
