// The mail composer on Linux: the account it needs, a message sent to a real SMTP server on
// loopback and read back with Python's email package, refusals and transport errors, drafts
// written as .eml files, and the results reported to the delegate on the main queue.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "apps/loopback/EmbeddedSmtpServer.h"
#include "tests/platform/MailTestSupport.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MainLoop.h"
#include "tests/support/SmtpServer.h"
#include "tests/support/Snapshot.h"
#include "tests/support/StderrCapture.h"
#include "tests/support/TestHome.h"
#include "tests/support/UIApplicationScope.h"
#include "zukit/platform/dispatch/Dispatch.h"
#include "zukit/platform/foundation/Environment.h"
#include "zukit/platform/mail/MFMailComposeViewController.h"
#include "zukit/platform/ui/UIButton.h"
#include "zukit/platform/ui/UIScreen.h"
#include "zukit/platform/ui/UIWindow.h"

namespace {

using zu::MFMailComposeViewController;
using zukit::test::entryAt;
using zukit::test::MailEnvironment;
using zukit::test::RecordingMailDelegate;
using zukit::test::SmtpServer;
using zukit::test::textAt;

zu::Data bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// Every byte value, four times: what a binary attachment must survive.
zu::Data allByteValues() {
  zu::Data bytes;
  for (int round = 0; round < 4; ++round) {
    for (int value = 0; value < 256; ++value)
      bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

std::shared_ptr<MFMailComposeViewController> composerFor(
    const std::shared_ptr<RecordingMailDelegate>& delegate) {
  auto composer = std::make_shared<MFMailComposeViewController>();
  composer->setMailComposeDelegate(delegate);
  return composer;
}

// Runs the main loop until `delegate` has seen `count` endings.
bool waitForEndings(const RecordingMailDelegate& delegate, std::size_t count) {
  return zukit::test::pumpMainUntil(
      [&delegate, count] { return delegate.endings.size() >= count; });
}

TEST(MFMailComposeViewController, CanSendMailOnlyWithAUsableAccountFromTheEnvironmentOrInfoPlist) {
  {
    const MailEnvironment environment(MailEnvironment::none());
    EXPECT_FALSE(MFMailComposeViewController::canSendMail()) << "no account, no Info.plist entry";
  }
  for (const char* url : {"smtp://127.0.0.1:2525", "smtps://mail.example.org",
                          "smtp://user:secret@mail.example.org:587"}) {
    const MailEnvironment environment(MailEnvironment::account(url));
    EXPECT_TRUE(MFMailComposeViewController::canSendMail()) << url;
  }
  for (const char* url : {"http://mail.example.org", "smtp://", "mail.example.org", "%%%"}) {
    const MailEnvironment environment(MailEnvironment::account(url));
    const zukit::test::StderrCapture console;
    EXPECT_FALSE(MFMailComposeViewController::canSendMail()) << url;
    EXPECT_NE(console.text().find("the mail account of ZUKIT_SMTP_URL is not used"),
              std::string::npos)
        << url;
  }

  // The Info.plist entry: a dictionary, or the URL alone.
  const zu::Value entry = zu::Dictionary{{"URL", "smtps://mail.example.org:465"},
                                         {"User", "mailer@example.org"},
                                         {"Password", "s3cret"}};
  const std::optional<zu::MailAccount> account = zu::MailAccount::fromInfoEntry(entry);
  ASSERT_TRUE(account);
  EXPECT_EQ(account->url, "smtps://mail.example.org:465");
  EXPECT_EQ(account->password, "s3cret");
  EXPECT_EQ(account->sender, "mailer@example.org") << "a user that is an address sends";
  const auto plain = zu::MailAccount::fromInfoEntry("smtp://mail.example.org");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->sender, zu::MailAccount::defaultSender());
  EXPECT_NE(plain->sender.find('@'), std::string::npos);
  const auto withFrom = zu::MailAccount::fromInfoEntry(
      zu::Dictionary{{"URL", "smtp://mail.example.org"}, {"From", "desk@example.org"}});
  ASSERT_TRUE(withFrom);
  EXPECT_EQ(withFrom->sender, "desk@example.org");
  EXPECT_FALSE(zu::MailAccount::fromInfoEntry(zu::Dictionary{{"User", "x"}}));
  EXPECT_FALSE(zu::MailAccount::fromInfoEntry(zu::Value::null()));
  EXPECT_FALSE(zu::MailAccount::fromInfoEntry(zu::Value(42)));
}

TEST(MFMailComposeViewController, ASentMailArrivesWithItsHeadersBodyAndAttachmentsIntact) {
  const SmtpServer server;
  ASSERT_TRUE(server.isRunning());
  const MailEnvironment environment(MailEnvironment::account(server.url()));
  const auto delegate = std::make_shared<RecordingMailDelegate>();
  const auto composer = composerFor(delegate);
  // Long enough to need several encoded words, which must not split a character.
  const std::string subject = "周报：第 23 周的数据与附件（请查收）— weekly report, week 23";
  const std::string body =
      "你好，\n\n附件是本周的数据。\n.a line that starts with a dot\n..and two\n.\nEnd.";
  composer->setToRecipients(
      zu::Array{"ann@example.org", "Bob <bob@example.org>", zu::Value::null()});
  composer->setCcRecipients(zu::Array{"carol@example.org"});
  composer->setBccRecipients(zu::Array{"dave@example.org"});
  composer->setSubject(subject);
  composer->setMessageBody(body, false);
  composer->addAttachmentData(allByteValues(), "image/png", "图表 第23周.png");
  composer->addAttachmentData(bytesOf("plain notes\r\nline 2\n"), "", "notes \"draft\".txt");
  composer->addAttachmentData({}, "not a type", zu::Value());

  composer->send();
  EXPECT_TRUE(composer->isFinished());
  ASSERT_TRUE(waitForEndings(*delegate, 1));
  ASSERT_EQ(delegate->endings.size(), 1U);
  const zukit::test::MailEnding& ending = delegate->endings[0];
  EXPECT_EQ(ending.result, zu::MFMailComposeResultSent)
      << (ending.error ? ending.error->localizedDescription() : "");
  EXPECT_EQ(ending.error, nullptr);
  EXPECT_EQ(ending.composer, composer);
  EXPECT_TRUE(ending.onMainThread);

  ASSERT_EQ(server.messageCount(), 1U);
  const zu::Value envelope = server.envelope(1);
  EXPECT_EQ(textAt(envelope, "mail_from"), "zukit-test@example.org");
  EXPECT_EQ(entryAt(envelope, "rcpt_tos"),
            zu::Value(zu::Array{"ann@example.org", "bob@example.org", "carol@example.org",
                                "dave@example.org"}));

  const zu::Value mail = zukit::test::parseMailFile(server.messagePath(1));
  ASSERT_TRUE(mail.isDictionary()) << "Python could not parse " << server.messagePath(1);
  EXPECT_EQ(entryAt(mail, "defects"), zu::Value(zu::Array{}));
  EXPECT_EQ(textAt(mail, "subject"), subject);
  EXPECT_EQ(textAt(mail, "from"), "zukit-test@example.org");
  EXPECT_EQ(textAt(mail, "to"), "ann@example.org, Bob <bob@example.org>");
  EXPECT_EQ(textAt(mail, "cc"), "carol@example.org");
  EXPECT_EQ(entryAt(mail, "bcc"), zu::Value::null()) << "blind copies show in no header";
  EXPECT_EQ(textAt(mail, "message_id"), composer->message().messageID);
  EXPECT_EQ(textAt(mail, "mime_version"), "1.0");
  EXPECT_EQ(textAt(mail, "content_type"), "multipart/mixed");
  EXPECT_FALSE(textAt(mail, "date").empty());

  const zu::Value textsValue = entryAt(mail, "texts");
  const zu::Array* texts = textsValue.asArray();
  ASSERT_TRUE(texts != nullptr && texts->size() == 1);
  EXPECT_EQ(textAt((*texts)[0], "content_type"), "text/plain");
  EXPECT_EQ(textAt((*texts)[0], "text"), body) << "lines starting with a dot survive";

  const zu::Value attachmentsValue = entryAt(mail, "attachments");
  const zu::Array* attachments = attachmentsValue.asArray();
  ASSERT_TRUE(attachments != nullptr && attachments->size() == 3);
  EXPECT_EQ(textAt((*attachments)[0], "filename"), "图表 第23周.png");
  EXPECT_EQ(textAt((*attachments)[0], "content_type"), "image/png");
  EXPECT_EQ(textAt((*attachments)[0], "base64"), zukit::test::base64Of(allByteValues()));
  EXPECT_EQ(textAt((*attachments)[1], "filename"), "notes \"draft\".txt");
  EXPECT_EQ(textAt((*attachments)[1], "content_type"), "application/octet-stream")
      << "an empty MIME type is sent as opaque bytes";
  EXPECT_EQ(textAt((*attachments)[1], "base64"),
            zukit::test::base64Of(bytesOf("plain notes\r\nline 2\n")))
      << "an attachment's line breaks are its own";
  EXPECT_EQ(textAt((*attachments)[2], "filename"), "attachment-3");
  EXPECT_EQ(textAt((*attachments)[2], "content_type"), "application/octet-stream");
  EXPECT_EQ(textAt((*attachments)[2], "base64"), "");
}

TEST(MFMailComposeViewController, SignsInWithTheConfiguredUserAndPassword) {
  SmtpServer::Options options;
  options.login = "mailer:s3cret";
  const SmtpServer server(options);
  ASSERT_TRUE(server.isRunning());
  const auto delegate = std::make_shared<RecordingMailDelegate>();
  // Each composer takes the account configured when it is made.
  std::vector<std::shared_ptr<MFMailComposeViewController>> composers;
  for (const char* password : {"s3cret", "wrong"}) {
    auto values = MailEnvironment::account(server.url());
    values["ZUKIT_SMTP_USER"] = "mailer";
    values["ZUKIT_SMTP_PASSWORD"] = password;
    const MailEnvironment environment(values);
    composers.push_back(composerFor(delegate));
    composers.back()->setToRecipients(zu::Array{"ann@example.org"});
    composers.back()->setSubject("signed in");
  }
  for (const auto& composer : composers)
    composer->send();
  ASSERT_TRUE(waitForEndings(*delegate, 2));
  ASSERT_EQ(server.messageCount(), 1U);
  EXPECT_EQ(textAt(server.envelope(1), "login"), "mailer");
  std::vector<zu::NSInteger> results;
  std::string refusal;
  for (const auto& ending : delegate->endings) {
    results.push_back(ending.result);
    if (ending.error) refusal = ending.error->localizedDescription();
  }
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<zu::NSInteger>{zu::MFMailComposeResultSent,
                                                 zu::MFMailComposeResultFailed}));
  EXPECT_EQ(refusal.substr(0, 3), "535") << refusal;
}

TEST(MFMailComposeViewController, ARefusedRecipientFailsWithTheServersReply) {
  SmtpServer::Options options;
  options.refusedRecipients = {"nobody@example.org"};
  const SmtpServer server(options);
  ASSERT_TRUE(server.isRunning());
  const MailEnvironment environment(MailEnvironment::account(server.url()));
  const auto delegate = std::make_shared<RecordingMailDelegate>();
  const auto composer = composerFor(delegate);
  composer->setToRecipients(zu::Array{"ann@example.org", "nobody@example.org"});
  composer->setSubject("to someone unknown");
  composer->send();
  ASSERT_TRUE(waitForEndings(*delegate, 1));
  const zukit::test::MailEnding& ending = delegate->endings[0];
  EXPECT_EQ(ending.result, zu::MFMailComposeResultFailed);
  ASSERT_NE(ending.error, nullptr);
  EXPECT_EQ(ending.error->domain(), zu::MFMailComposeErrorDomain);
  EXPECT_EQ(ending.error->code(), zu::MFMailComposeErrorCodeSendFailed);
  EXPECT_EQ(ending.error->localizedDescription(),
            "550 5.1.1 <nobody@example.org>: Recipient address rejected: User unknown");
  EXPECT_EQ(server.messageCount(), 0U) << "nothing is delivered when a recipient is refused";
}

TEST(MFMailComposeViewController, AServerThatCannotBeReachedOrNoRecipientFailsWithTheReason) {
  const int port = zukit::test::unusedLoopbackPort();
  const MailEnvironment environment(
      MailEnvironment::account("smtp://127.0.0.1:" + std::to_string(port)));
  const auto delegate = std::make_shared<RecordingMailDelegate>();
  const auto unreachable = composerFor(delegate);
  unreachable->setToRecipients(zu::Array{"ann@example.org"});
  unreachable->send();
  ASSERT_TRUE(waitForEndings(*delegate, 1));
  EXPECT_EQ(delegate->endings[0].result, zu::MFMailComposeResultFailed);
  ASSERT_NE(delegate->endings[0].error, nullptr);
  EXPECT_EQ(
      delegate->endings[0].error->localizedDescription().rfind("Couldn't connect to server", 0), 0U)
      << delegate->endings[0].error->localizedDescription();

  const auto nobody = composerFor(delegate);
  nobody->send();
  ASSERT_TRUE(waitForEndings(*delegate, 2));
  EXPECT_EQ(delegate->endings[1].result, zu::MFMailComposeResultFailed);
  ASSERT_NE(delegate->endings[1].error, nullptr);
  EXPECT_EQ(delegate->endings[1].error->localizedDescription(), "The message has no recipients.");
}

TEST(MFMailComposeViewController, SendingLeavesTheMainThreadFreeUntilTheServerAnswers) {
  SmtpServer::Options options;
  options.holdData = true;
  const SmtpServer server(options);
  ASSERT_TRUE(server.isRunning());
  const MailEnvironment environment(MailEnvironment::account(server.url()));
  const auto delegate = std::make_shared<RecordingMailDelegate>();
  const auto composer = composerFor(delegate);
  composer->setToRecipients(zu::Array{"ann@example.org"});
  composer->send();

  // The server holds its answer to DATA, so the send is still under way while the main queue
  // goes on serving other work.
  bool served = false;
  zu::dispatch_async(zu::dispatch_get_main_queue(), [&served] { served = true; });
  ASSERT_TRUE(zukit::test::pumpMainUntil([&served] { return served; }));
  EXPECT_TRUE(delegate->endings.empty());
  server.releaseData();
  ASSERT_TRUE(waitForEndings(*delegate, 1));
  EXPECT_EQ(delegate->endings[0].result, zu::MFMailComposeResultSent);
  EXPECT_EQ(server.messageCount(), 1U);
}

TEST(MFMailComposeViewController, SavingWritesAPrivateParseableDraftUnderTheDataHome) {
  const MailEnvironment environment(MailEnvironment::none());
  const auto delegate = std::make_shared<RecordingMailDelegate>();
  const auto composer = composerFor(delegate);
  composer->setToRecipients(zu::Array{"ann@example.org"});
  composer->setSubject("草稿 draft");
  composer->setMessageBody("<p>见附件</p>", true);
  composer->addAttachmentData(allByteValues(), "application/pdf", "report.pdf");
  composer->saveDraft();
  ASSERT_TRUE(waitForEndings(*delegate, 1));
  EXPECT_EQ(delegate->endings[0].result, zu::MFMailComposeResultSaved)
      << (delegate->endings[0].error ? delegate->endings[0].error->localizedDescription() : "");

  const std::string path = composer->savedDraftPath();
  const std::string drafts = MFMailComposeViewController::draftsDirectory();
  EXPECT_EQ(drafts.rfind(zu::xdgDataHome() + "/zukit/mail/", 0), 0U) << drafts;
  EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(drafts));
  EXPECT_EQ(std::filesystem::path(path).extension(), ".eml");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
  EXPECT_EQ(info.st_mode & 0777U, 0600U);

  const zu::Value mail = zukit::test::parseMailFile(path);
  ASSERT_TRUE(mail.isDictionary());
  EXPECT_EQ(entryAt(mail, "defects"), zu::Value(zu::Array{}));
  EXPECT_EQ(textAt(mail, "subject"), "草稿 draft");
  EXPECT_EQ(textAt(mail, "to"), "ann@example.org");
  EXPECT_EQ(textAt(mail, "from"), zu::MailAccount::defaultSender()) << "no account: the user";
  const zu::Value textsValue = entryAt(mail, "texts");
  const zu::Array* texts = textsValue.asArray();
  ASSERT_TRUE(texts != nullptr && texts->size() == 1);
  EXPECT_EQ(textAt((*texts)[0], "content_type"), "text/html");
  EXPECT_EQ(textAt((*texts)[0], "text"), "<p>见附件</p>");
  const zu::Value attachmentsValue = entryAt(mail, "attachments");
  const zu::Array* attachments = attachmentsValue.asArray();
  ASSERT_TRUE(attachments != nullptr && attachments->size() == 1);
  EXPECT_EQ(textAt((*attachments)[0], "content_type"), "application/pdf");
  EXPECT_EQ(textAt((*attachments)[0], "base64"), zukit::test::base64Of(allByteValues()));
}

TEST(MFMailComposeViewController, ATapOnItsButtonsEndsItOnceAndItsScreenShowsTheMessage) {
  const zukit::test::UIApplicationScope application;
  const MailEnvironment environment(MailEnvironment::none());
  zu::UIScreen::mainScreen()->setBounds(zu::CGRectMake(0, 0, 320, 480));
  const auto draftCount = [] {
    std::error_code ignored;
    const std::filesystem::directory_iterator drafts(MFMailComposeViewController::draftsDirectory(),
                                                     ignored);
    return std::distance(begin(drafts), end(drafts));
  };
  const auto draftsBefore = draftCount();
  const auto delegate = std::make_shared<RecordingMailDelegate>();
  const auto composer = composerFor(delegate);
  composer->setToRecipients(zu::Array{"ann@example.org", "bob@example.org"});
  composer->setSubject("周报 Weekly report");
  composer->setMessageBody("请查收附件", false);
  composer->addAttachmentData(allByteValues(), "", "chart.png");
  composer->addAttachmentData(bytesOf("a,b\n1,2\n"), "text/csv", "数据.csv");

  const auto window = std::make_shared<zu::UIWindow>();
  delegate->view()->setBackgroundColor(zu::UIColor::whiteColor());
  window->setRootViewController(delegate);
  window->makeKeyAndVisible();
  delegate->presentViewController(composer, false);
  EXPECT_TRUE(zukit::test::matchesSnapshot(*window, "mail-composer"));

  const auto button = [&composer](const std::string& title) -> std::shared_ptr<zu::UIButton> {
    std::vector<std::shared_ptr<zu::UIView>> pending{composer->view()};
    while (!pending.empty()) {
      const auto view = pending.back();
      pending.pop_back();
      if (auto found = std::dynamic_pointer_cast<zu::UIButton>(view)) {
        if (found->currentTitle() == title) return found;
      }
      for (const auto& subview : view->subviews())
        pending.push_back(subview);
    }
    return nullptr;
  };
  ASSERT_NE(button("Send"), nullptr);
  ASSERT_NE(button("Save Draft"), nullptr);
  ASSERT_NE(button("Cancel"), nullptr);
  button("Cancel")->sendActionsForControlEvents(zu::UIControlEventTouchUpInside);
  EXPECT_TRUE(composer->isFinished());
  // Later taps change nothing: the composer has ended.
  button("Send")->sendActionsForControlEvents(zu::UIControlEventTouchUpInside);
  composer->saveDraft();
  ASSERT_TRUE(waitForEndings(*delegate, 1));
  bool drained = false;
  zu::dispatch_async(zu::dispatch_get_main_queue(), [&drained] { drained = true; });
  ASSERT_TRUE(zukit::test::pumpMainUntil([&drained] { return drained; }));
  ASSERT_EQ(delegate->endings.size(), 1U);
  EXPECT_EQ(delegate->endings[0].result, zu::MFMailComposeResultCancelled);
  EXPECT_EQ(delegate->endings[0].error, nullptr);
  EXPECT_EQ(composer->presentedViewController(), nullptr);
  EXPECT_EQ(delegate->presentedViewController(), composer) << "the delegate dismisses, not it";
  EXPECT_EQ(draftCount(), draftsBefore) << "the tap on Save Draft came too late";
}

TEST(MFMailComposeViewController, TheDemosEmbeddedReceiverGetsTheMessageAsPythonDoes) {
  const zukit::loopback::EmbeddedSmtpServer embedded;
  ASSERT_GT(embedded.port(), 0);
  const MailEnvironment environment(MailEnvironment::account(embedded.url()));
  const auto delegate = std::make_shared<RecordingMailDelegate>();
  const auto composer = composerFor(delegate);
  composer->setToRecipients(zu::Array{"ann@example.org"});
  composer->setBccRecipients(zu::Array{"dave@example.org"});
  composer->setSubject("embedded");
  composer->setMessageBody(".\n..\nend", false);
  composer->addAttachmentData(allByteValues(), "", "bytes.bin");
  composer->send();
  ASSERT_TRUE(waitForEndings(*delegate, 1));
  EXPECT_EQ(delegate->endings[0].result, zu::MFMailComposeResultSent);
  const auto messages = embedded.messages();
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages[0].mailFrom, "zukit-test@example.org");
  EXPECT_EQ(messages[0].recipients,
            (std::vector<std::string>{"ann@example.org", "dave@example.org"}));
  // What it kept is the message itself: Python reads it back whole.
  const std::string path = zukit::test::TestHome::current() + "/embedded.eml";
  std::ofstream(path, std::ios::binary) << messages[0].data;
  const zu::Value mail = zukit::test::parseMailFile(path);
  EXPECT_EQ(entryAt(mail, "defects"), zu::Value(zu::Array{}));
  const zu::Value texts = entryAt(mail, "texts");
  ASSERT_EQ(texts.count(), 1U);
  EXPECT_EQ(textAt((*texts.asArray())[0], "text"), ".\n..\nend");
  const zu::Value attachments = entryAt(mail, "attachments");
  ASSERT_EQ(attachments.count(), 1U);
  EXPECT_EQ(textAt((*attachments.asArray())[0], "base64"), zukit::test::base64Of(allByteValues()));
}

TEST(MailMessage, HeaderTextAndContentTypesAreSafeForAnyInput) {
  EXPECT_EQ(zu::encodedHeaderText("Weekly report"), "Weekly report");
  EXPECT_EQ(zu::encodedHeaderText("two\r\nlines"), "two  lines") << "no header injection";
  const std::string encoded = zu::encodedHeaderText("请查收附件");
  EXPECT_EQ(encoded, "=?UTF-8?B?6K+35p+l5pS26ZmE5Lu2?=");
  // Each encoded word holds whole characters and stays within 75 characters.
  const std::string longText(40, 'x');
  const std::string mixed = zu::encodedHeaderText(longText + "数据数据数据数据数据数据");
  std::size_t start = 0;
  while (start < mixed.size()) {
    const std::size_t end = std::min(mixed.find("\r\n ", start), mixed.size());
    const std::string word = mixed.substr(start, end - start);
    EXPECT_LE(word.size(), 75U) << word;
    EXPECT_EQ(word.rfind("=?UTF-8?B?", 0), 0U) << word;
    start = end + 3;
  }
  EXPECT_EQ(zu::attachmentContentType("image/png"), "image/png");
  for (const char* type : {"", "png", "/png", "image/", "image png/x", "类型/子类型"}) {
    EXPECT_EQ(zu::attachmentContentType(type), "application/octet-stream") << type;
  }
}

}  // namespace
