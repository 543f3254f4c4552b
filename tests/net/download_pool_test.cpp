#include "net/download_pool.h"

#include "net/download.h"
#include "net/http_client.h"
#include "net/net_test_servers.h"
#include "platform/config.h"
#include "platform/job_stop.h"
#include "support/counting_hosts.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace cenlu {
namespace {

using test::ClosedPort;
using test::CountingHosts;
using test::LocalServer;
using test::RawServer;
using test::SilentPort;
using Clock = std::chrono::steady_clock;

// A picture body that names its host and number, longer than the 50 bytes a picture needs.
std::string Body(int host, int n) {
  return "picture " + std::to_string(host) + "/" + std::to_string(n) + std::string(80, '#');
}
std::string Path(int n) { return "/p" + std::to_string(n) + ".jpg"; }

class ConcurrentDownloads : public ::testing::Test {
 protected:
  void SetUp() override { Config::SetCurrent(Config::FromText("")); }
  void TearDown() override { Config::SetCurrent(Config::FromText("")); }
  void UseConfig(const std::string& ini) { Config::SetCurrent(Config::FromText(ini)); }

  // Serves `pictures` pictures on every host; requests go host by host in turn, as a
  // description mixing hosts would list them.
  static std::vector<HttpRequest> Requests(CountingHosts& hosts, int pictures, int delayMs,
                                           int timeoutMs = 5000) {
    for (int n = 0; n < pictures; ++n) {
      // Every host answers the same path; the body says which number was asked.
      hosts.Serve(Path(n), Body(-1, n), delayMs);
    }
    std::vector<HttpRequest> requests;
    for (int n = 0; n < pictures; ++n)
      for (int h = 0; h < hosts.size(); ++h) {
        HttpRequest request;
        request.url = CountingHosts::Url(h, Path(n));
        request.timeoutMs = timeoutMs;
        requests.push_back(std::move(request));
      }
    return requests;
  }
};

TEST_F(ConcurrentDownloads, ConnectionsStayWithinTheLimitsAndRunInParallel) {
  struct Case {
    int total, perHost, hosts, pictures;
  } cases[] = {
      {8, 6, 3, 8},                 // the defaults
      {4, 2, 3, 6},                 // the per-host limit binds first
      {3, 6, 2, 6},                 // the total binds first
      {5, 5, 1, 10}, {1, 1, 3, 3},  // one at a time
      {2, 1, 1, 4},                 // one host, one connection, whatever the total allows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.total << "/" << c.perHost << " over " << c.hosts);
    CountingHosts hosts(c.hosts);
    UseConfig("[network]\nconnect_to = " + hosts.ConnectTo() + "\n");
    DownloadPool pool({c.total, c.perHost});
    std::vector<HttpRequest> requests = Requests(hosts, c.pictures, 40);
    std::vector<std::string> bodies = pool.Run(requests);
    ASSERT_EQ(bodies.size(), requests.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      EXPECT_EQ(bodies[i], Body(-1, int(i) / c.hosts)) << requests[i].url;
      EXPECT_EQ(requests[i].status, 200);
    }
    EXPECT_LE(hosts.PeakTotal(), c.total);
    EXPECT_GE(hosts.PeakTotal(), 1);
    if (std::min(c.total, c.perHost * c.hosts) > 1) {
      EXPECT_GT(hosts.PeakTotal(), 1);
    }
    int busiest = 0;
    for (int h = 0; h < c.hosts; ++h) {
      EXPECT_LE(hosts.Peak(h), c.perHost) << "host " << h;
      EXPECT_EQ(hosts.Requests(h), c.pictures) << "host " << h;
      busiest = std::max(busiest, hosts.Peak(h));
    }
    if (std::min(c.total, c.perHost) > 1) {
      EXPECT_GT(busiest, 1);
    }
  }
}

TEST_F(ConcurrentDownloads, RowsDownloadingAtOnceShareOneSetOfLimits) {
  struct Case {
    int total, perHost, rows;
  } cases[] = {{3, 2, 4}, {8, 6, 6}, {2, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.total << "/" << c.perHost << " rows " << c.rows);
    CountingHosts hosts(2);
    UseConfig("[network]\nconnect_to = " + hosts.ConnectTo() + "\n");
    DownloadPool pool({c.total, c.perHost});
    const int pictures = 5;
    Requests(hosts, pictures, 30);  // serves the pictures
    std::vector<std::vector<HttpRequest>> rows(std::size_t(c.rows));
    std::vector<std::vector<std::string>> results(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (int n = 0; n < pictures; ++n) {
        HttpRequest request;
        request.url = CountingHosts::Url(int(r + n) % 2, Path(n));
        rows[r].push_back(std::move(request));
      }
    std::vector<std::thread> threads;
    for (std::size_t r = 0; r < rows.size(); ++r)
      threads.emplace_back([&, r] { results[r] = pool.Run(rows[r]); });
    for (std::thread& t : threads) t.join();
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (int n = 0; n < pictures; ++n)
        EXPECT_EQ(results[r][std::size_t(n)], Body(-1, n)) << "row " << r << " picture " << n;
    EXPECT_LE(hosts.PeakTotal(), c.total);
    EXPECT_GT(hosts.PeakTotal(), 1);
    EXPECT_LE(hosts.Peak(0), c.perHost);
    EXPECT_LE(hosts.Peak(1), c.perHost);
  }
}

// A host that accepts connections and never answers, among hosts that do.
TEST_F(ConcurrentDownloads, SilentHostFailsAloneAfterItsTimeout) {
  struct Case {
    int total, perHost;
  } cases[] = {{8, 6}, {2, 1}, {3, 2}};
  constexpr int kTimeoutMs = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.total << "/" << c.perHost);
    CountingHosts hosts(4);
    hosts.Hang(2);
    UseConfig("[network]\nconnect_to = " + hosts.ConnectTo() + "\n");
    DownloadPool pool({c.total, c.perHost});

    // Within one batch: only the silent host's pictures fail.
    std::vector<HttpRequest> mixed = Requests(hosts, 3, 10, kTimeoutMs);
    auto start = Clock::now();
    std::vector<std::string> bodies = pool.Run(mixed);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kTimeoutMs));
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      bool silent = i % 4 == 2;
      EXPECT_EQ(bodies[i], silent ? "" : Body(-1, int(i) / 4)) << mixed[i].url;
      EXPECT_EQ(mixed[i].status, silent ? 0 : 200) << mixed[i].url;
    }

    // A row waiting on the silent host does not hold back a row after it on the others.
    std::vector<HttpRequest> stuck, free;
    for (int n = 0; n < 2; ++n) {
      HttpRequest request;
      request.url = CountingHosts::Url(2, Path(n));
      request.timeoutMs = kTimeoutMs;
      stuck.push_back(request);
      for (int h : {0, 1, 3}) {
        request.url = CountingHosts::Url(h, Path(n));
        free.push_back(request);
      }
    }
    Clock::time_point stuckDone, freeDone;
    std::vector<std::string> stuckBodies, freeBodies;
    std::thread first([&] {
      stuckBodies = pool.Run(stuck);
      stuckDone = Clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the silent row goes first
    std::thread second([&] {
      freeBodies = pool.Run(free);
      freeDone = Clock::now();
    });
    first.join();
    second.join();
    EXPECT_LT(freeDone, stuckDone);
    for (const std::string& body : stuckBodies) EXPECT_EQ(body, "");
    for (std::size_t i = 0; i < freeBodies.size(); ++i)
      EXPECT_EQ(freeBodies[i], Body(-1, int(i) / 3)) << free[i].url;
    EXPECT_LE(hosts.PeakTotal(), c.total);
    for (int h = 0; h < 4; ++h) EXPECT_LE(hosts.Peak(h), c.perHost) << "host " << h;
  }
}

// A stop of the job ends every transfer of its rows at once, to a silent and to a trickling
// host alike, long before any time-out; the transfers fail as for a failed download.
TEST_F(ConcurrentDownloads, AStopEndsTheTransfersInFlightAtOnce) {
  constexpr int kTransfers = 8;
  for (bool trickle : {false, true}) {
    SCOPED_TRACE(trickle ? "trickling host" : "silent host");
    CountingHosts hosts(1);
    if (trickle)
      hosts.Trickle(0);
    else
      hosts.Hang(0);
    UseConfig("[network]\nconnect_to = " + hosts.ConnectTo() + "\n");
    DownloadPool pool({kTransfers, kTransfers});
    std::vector<HttpRequest> requests;
    for (int n = 0; n < kTransfers; ++n) {
      HttpRequest request;
      request.url = CountingHosts::Url(0, Path(n));
      request.timeoutMs = 60000;
      request.deadlineMs = 120000;
      requests.push_back(std::move(request));
    }
    std::stop_source stop;
    std::vector<std::string> bodies;
    Clock::time_point ended;
    std::thread row([&] {
      JobStopScope scope(stop.get_token());
      bodies = pool.Run(requests);
      ended = Clock::now();
    });
    ASSERT_TRUE(test::WaitFor([&] { return hosts.Requests(0) == kTransfers; }));
    const Clock::time_point asked = Clock::now();
    stop.request_stop();
    row.join();
    EXPECT_LT(ended - asked, std::chrono::seconds(1));
    ASSERT_EQ(bodies.size(), std::size_t(kTransfers));
    for (const std::string& body : bodies) EXPECT_EQ(body, "");
  }
}

// The pool thread's next round throws once.
std::atomic<bool> faultArmed{false};
void ThrowOnceInThePool() {
  if (faultArmed.exchange(false)) throw std::runtime_error("pool fault");
}

// An error inside the pool's thread ends the transfers in flight and reaches their caller
// (no std::terminate, no caller left waiting); the thread goes on and serves the next batch.
TEST_F(ConcurrentDownloads, AnErrorInsideThePoolThreadReachesItsCallerAndThePoolGoesOn) {
  CountingHosts hosts(2);
  hosts.Hang(0);
  hosts.Serve(Path(1), "picture");
  UseConfig("[network]\nconnect_to = " + hosts.ConnectTo() + "\n");
  DownloadPool pool({4, 4});
  std::vector<HttpRequest> held(3);
  for (int n = 0; n < 3; ++n) held[n].url = CountingHosts::Url(0, Path(n));
  std::exception_ptr thrown;
  std::thread row([&] {
    try {
      (void)pool.Run(held);
    } catch (...) {
      thrown = std::current_exception();
    }
  });
  ASSERT_TRUE(test::WaitFor([&] { return hosts.Requests(0) == 3; }));
  faultArmed = true;
  DownloadPool::roundFaultForTests = &ThrowOnceInThePool;
  row.join();  // the pool thread's next round (at most a second away) ends the batch
  DownloadPool::roundFaultForTests = nullptr;
  ASSERT_TRUE(thrown);
  try {
    std::rethrow_exception(thrown);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "pool fault");
  }

  std::vector<HttpRequest> next(1);
  next[0].url = CountingHosts::Url(1, Path(1));
  EXPECT_EQ(pool.Run(next), std::vector<std::string>{"picture"});
}

// The bodies of one call stay under its byte bound together: what would pass it fails.
TEST_F(ConcurrentDownloads, TheBodiesOfOneCallStayUnderItsByteBound) {
  CountingHosts hosts(1);
  const std::string body(100000, 'p');
  for (int n = 0; n < 10; ++n) hosts.Serve(Path(n), body);
  UseConfig("[network]\nconnect_to = " + hosts.ConnectTo() + "\n");
  DownloadPool pool({4, 4});
  std::vector<HttpRequest> requests;
  for (int n = 0; n < 10; ++n) {
    HttpRequest request;
    request.url = CountingHosts::Url(0, Path(n));
    requests.push_back(std::move(request));
  }
  std::vector<std::string> bodies = pool.Run(requests, 350000);
  int whole = 0;
  std::size_t total = 0;
  for (const std::string& got : bodies) {
    total += got.size();
    if (got == body)
      ++whole;
    else
      EXPECT_EQ(got, "");
  }
  EXPECT_EQ(whole, 3);
  EXPECT_LE(total, 350000u);
  // Without a bound every one arrives.
  for (HttpRequest& request : requests) request.status = 0;
  bodies = pool.Run(requests);
  for (const std::string& got : bodies) EXPECT_EQ(got, body);
}

// Every answer a download can get is judged as a request of its own would judge it.
TEST_F(ConcurrentDownloads, AnswersMatchOneRequestAtATime) {
  LocalServer server;
  auto& s = server.server();
  s.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(std::stoul(req.matches[1]), 'j'), "image/jpeg");
  });
  s.Get("/gone.jpg", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(std::string(400, 'e'), "text/html");
  });
  s.Get("/broken.jpg", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content(std::string(400, 'e'), "text/html");
  });
  s.Get("/hop.jpg", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "hop=1; Path=/");
    res.set_redirect("/bytes/70");
  });
  s.Get("/loop.jpg", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/loop.jpg");
    res.set_content(std::string(100, 'r'), "text/plain");
  });
  s.Get("/two.jpg", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(2 * 1024 * 1024, 't'), "image/jpeg");
  });
  server.Start();
  RawServer cut([](int fd, const std::string&) {
    RawServer::Send(fd,
                    "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'p'));
  });
  SilentPort silent;
  UseConfig("[network]\nmax_body_mb = 1\nconnect_to = silent.test:80:127.0.0.1:" +
            std::to_string(silent.port()) + "\n");

  const std::vector<std::string> urls = {
      server.url("/bytes/51"),
      server.url("/bytes/50"),
      server.url("/gone.jpg"),
      server.url("/broken.jpg"),
      server.url("/hop.jpg"),
      server.url("/loop.jpg"),
      server.url("/two.jpg"),  // over the 1 MB cap
      cut.url("/cut.jpg"),
      "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/refused.jpg",
      "http://silent.test/never.jpg",
      "",
      "ftp://127.0.0.1/not-http.jpg",
  };
  // Only the silent host is meant to time out; the others get time to spare, so a loaded
  // machine cannot turn one of their answers into a time-out in one run and not the other.
  std::vector<HttpRequest> batch;
  for (const std::string& url : urls) {
    HttpRequest request;
    request.url = url;
    request.timeoutMs = url.find("silent.test") != std::string::npos ? 1000 : 20000;
    batch.push_back(request);
  }
  DownloadPool pool({8, 6});
  std::vector<HttpRequest> together = batch;
  std::vector<std::string> bodies = pool.Run(together);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    SCOPED_TRACE(urls[i]);
    HttpRequest alone = batch[i];
    EXPECT_EQ(bodies[i], HttpClient::comRequest(alone));
    EXPECT_EQ(together[i].status, alone.status);
    EXPECT_EQ(together[i].rawHeaders, alone.rawHeaders);
    EXPECT_EQ(together[i].location, alone.location);
    EXPECT_EQ(together[i].receivedCookies, alone.receivedCookies);
    EXPECT_EQ(together[i].cookieText, alone.cookieText);
  }
  EXPECT_EQ(bodies[0], std::string(51, 'j'));
  EXPECT_EQ(bodies[4], std::string(70, 'j'));
  EXPECT_EQ(together[6].status, 200);
  EXPECT_EQ(bodies[6], "");

  // The picture rules on top: 2xx and more than 50 bytes, in the order asked.
  std::vector<std::string> pictures = DownloadPictures(urls, 3000);
  ASSERT_EQ(pictures.size(), urls.size());
  for (std::size_t i = 0; i < urls.size(); ++i)
    EXPECT_EQ(pictures[i], DownloadPicture(urls[i], 3000)) << urls[i];
  EXPECT_EQ(pictures[0], std::string(51, 'j'));
  EXPECT_EQ(pictures[4], std::string(70, 'j'));
  std::vector<HttpRequest> none;
  EXPECT_TRUE(pool.Run(none).empty());
}

TEST_F(ConcurrentDownloads, SharedPoolFollowsTheConfiguredLimits) {
  struct Case {
    std::string ini;
    NetworkLimits expected;
  } cases[] = {
      {"", {8, 6}},
      {"max_connections = 2\nmax_per_host = 1\n", {2, 1}},
      {"max_connections = 0\nmax_per_host = 7\n", {8, 7}},
  };
  for (const Case& c : cases) {
    CountingHosts hosts(2);
    UseConfig("[network]\nconnect_to = " + hosts.ConnectTo() + "\n" + c.ini);
    EXPECT_EQ(DownloadPool::Shared().limits(), c.expected) << c.ini;
    std::vector<HttpRequest> requests = Requests(hosts, 4, 30);
    std::vector<std::string> urls;
    for (const HttpRequest& r : requests) urls.push_back(r.url);
    std::vector<std::string> bodies = DownloadPictures(urls);
    for (std::size_t i = 0; i < urls.size(); ++i) EXPECT_EQ(bodies[i], Body(-1, int(i) / 2));
    EXPECT_LE(hosts.PeakTotal(), c.expected.maxConnections) << c.ini;
    EXPECT_LE(hosts.Peak(0), c.expected.maxPerHost) << c.ini;
    if (c.expected.maxConnections > 1) {
      EXPECT_GT(hosts.PeakTotal(), 1) << c.ini;
    }
  }
}

}  // namespace
}  // namespace cenlu
