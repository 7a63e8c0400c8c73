#include "network/broker_url.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "network/broker_credentials.h"

namespace corvane {
namespace {

TEST(BrokerUrl, GoodUrls) {
  struct Case {
    const char* text;
    bool tls;
    const char* host;
    int port;
    const char* topic;
    const char* station;
  };
  const Case cases[] = {
      {"mqtt://broker.example:1883/corvane/G4ABC", false, "broker.example", 1883, "corvane/G4ABC",
       "G4ABC"},
      {"mqtts://broker.example/corvane/G4ABC", true, "broker.example", 8883, "corvane/G4ABC",
       "G4ABC"},
      {"MQTT://10.0.0.2/beacons", false, "10.0.0.2", 1883, "beacons", "beacons"},
      {"mqtt://[::1]:1884/net/home%20station", false, "::1", 1884, "net/home station",
       "home station"},
  };
  for (const Case& c : cases) {
    BrokerUrl u;
    std::string error;
    ASSERT_TRUE(ParseBrokerUrl(c.text, &u, &error)) << c.text << ": " << error;
    EXPECT_EQ(u.tls, c.tls) << c.text;
    EXPECT_EQ(u.host, c.host) << c.text;
    EXPECT_EQ(u.port, c.port) << c.text;
    EXPECT_EQ(u.topic, c.topic) << c.text;
    EXPECT_EQ(u.station, c.station) << c.text;
  }
}

TEST(BrokerUrl, RefusedWithAReason) {
  // Each refusal names what is wrong, so the operator can mend the URL.
  const std::map<std::string, std::string> cases = {
      {"broker.example/corvane/X", "not a broker URL"},
      {"http://broker.example/corvane/X", "mqtt://"},
      {"mqtt://user:secret@broker.example/corvane/X", "no user or password in the URL"},
      {"mqtt://broker.example:0/corvane/X", "not a port"},
      {"mqtt://broker.example:65536/corvane/X", "not a port"},
      {"mqtt://broker.example:18a3/corvane/X", "not a port"},
      {"mqtt://broker.example:/corvane/X", "no port"},
      {"mqtt://:1883/corvane/X", "no host"},
      {"mqtt://broker.example", "needs a topic"},
      {"mqtt://broker.example/", "needs a topic"},
      {"mqtt://broker.example/corvane/+", "wildcards"},
      {"mqtt://broker.example/corvane/%23", "wildcards"},
      {"mqtt://broker.example/corvane//X", "empty level"},
      {"mqtt://broker.example/corvane/X/", "empty level"},
      {"mqtt://broker.example/corvane/X?qos=1", "no query"},
      {"mqtt://broker.example/corvane/%4", "%-escape"},
      {"mqtt://[::1/corvane/X", "unclosed"},
  };
  for (const auto& [text, reason] : cases) {
    BrokerUrl u;
    std::string error;
    EXPECT_FALSE(ParseBrokerUrl(text, &u, &error)) << text;
    EXPECT_NE(error.find(reason), std::string::npos) << text << ": " << error;
  }
}

TEST(BrokerCredentials, FileAndEnvironment) {
  BrokerCredentials c;
  std::string error;
  ASSERT_TRUE(
      ParseCredentials("# station G4ABC\r\nuser = g4abc\r\npassword= two  words \r\n"
                       "\nca_file=/etc/ca.pem\n",
                       &c, &error))
      << error;
  EXPECT_EQ(c.user, "g4abc");
  EXPECT_EQ(c.password, " two  words ");  // exactly as written, blanks and all
  EXPECT_EQ(c.caFile, "/etc/ca.pem");

  for (const char* bad : {"username=g4abc\n", "user g4abc\n", "password=secret\n"}) {
    EXPECT_FALSE(ParseCredentials(bad, &c, &error)) << bad;
  }

  const std::map<std::string, const char*> env = {{"CORVANE_MQTT_USER", "u"},
                                                  {"CORVANE_MQTT_PASSWORD", "p"}};
  c = CredentialsFromEnvironment([&env](const char* name) -> const char* {
    const auto it = env.find(name);
    return it == env.end() ? nullptr : it->second;
  });
  EXPECT_EQ(c.user, "u");
  EXPECT_EQ(c.password, "p");
  EXPECT_EQ(c.caFile, "");
}

}  // namespace
}  // namespace corvane
