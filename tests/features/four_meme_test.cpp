// The launch controller without a chain: the form's checks and the creation request they make, the
// wire records, the sign-in against a scripted launchpad, the picture picker's size limit, the
// salt and the predicted address, the buy amounts (balances past 2^64 wei included) and the list
// as the launch reads it.
#include <gtest/gtest.h>

#include <fstream>

#include "eth/keccak.hpp"
#include "eth/transaction.hpp"
#include "four_meme_fakes.hpp"
#include "local_http_server.hpp"
#include "tool_fakes.hpp"

using namespace tooltest;
using fourmeme::FourMeme;
using fourmeme::Input;
using fourmeme::Output;

namespace {

// One coin in wei. 2^64 wei is only about 18.4 coins, so amounts are BigInt throughout.
const BigInt kCoin("1000000000000000000");

// Joins the controller to the fake view and to a session of its own. Tests change `launch` or
// `view` first and then call the tool; the expected results are read from the log, the dialogs,
// the view and the scripted node.
struct LaunchRig : ToolRig {
    fourtest::FakeFourMemeView view;
    app::Session launch;
    // The tool asks this lambda for the session, so settings changed after construction, such as a
    // local server's address, still reach it. The lambda holds `this`, so a rig must stay where it
    // was built.
    FourMeme tool{[this] { return launch; }, inline_()};
    LaunchRig() {
        launch = ctx;
        launch.fees = app::FeeSchedule{30, 0, 0, 100, 0, 0, 20, 0, 0};
        tool.setView(&view);
    }
    bool logged(const std::string& line) { return log->has(line); }
    // The balance query answered with these balances (wei), for the keys of the view's lines.
    void queried(const std::vector<BigInt>& balances) {
        Value::List list(balances.begin(), balances.end());
        // One scripted reply answers the balance call, with the balances in the order of the
        // view's lines; the lines must therefore be set before this helper runs.
        node.setResult("eth_call", encodedReply("queryETH", {Value(list)}));
        tool.QueryETH(tool.getAccountFromMemo());
        // A failed ASSERT leaves only this helper, not the test that called it, so later checks in
        // that test still run.
        ASSERT_TRUE(logged("余额查询成功")) << log->all().back();
    }
};

// A form that passes each check, so a case can spoil one field and know which check answered. No
// picture is created at the path: the form check asks only that a path was given, and the file
// itself is looked at on import and upload.
fourmeme::FormInputs goodForm() {
    fourmeme::FormInputs f;
    f.name = "Launch Test";
    f.symbol = "LTST";
    f.description = "desc";
    f.tag = "AI";
    f.imagePath = "/tmp/logo.png";
    return f;
}

// ---- form

TEST(FourMemeForm, EachCheckGivesItsMessageInOrder) {
    // Each case edits a copy of the good form through `change`, which receives it by reference.
    struct Case {
        const char* what;
        std::function<void(fourmeme::FormInputs&)> change;
        const char* message;  // nullptr: passes
    };
    const Case cases[] = {
        {"name of 20", [](auto& f) { f.name = std::string(20, 'n'); }, nullptr},
        {"name of 21", [](auto& f) { f.name = std::string(21, 'n'); }, "Token名字不能超过20个字符"},
        {"Chinese name of 20",
         [](auto& f) {
             f.name = "";
             for (int i = 0; i < 20; ++i) f.name += "龙";
         },
         nullptr},
        {"Chinese name of 21",
         [](auto& f) {
             f.name = "";
             for (int i = 0; i < 21; ++i) f.name += "龙";
         },
         "Token名字不能超过20个字符"},
        {"name of 20 between blanks", [](auto& f) { f.name = "  " + std::string(20, 'n') + " "; }, nullptr},
        {"symbol of 10", [](auto& f) { f.symbol = "ABCDEFGHIJ"; }, nullptr},
        {"symbol of 11", [](auto& f) { f.symbol = "ABCDEFGHIJK"; }, "Token符号不能超过10个字符"},
        {"long name and symbol",
         [](auto& f) {
             f.name = std::string(21, 'n');
             f.symbol = "ABCDEFGHIJK";
         },
         "Token名字不能超过20个字符"},
        {"http website", [](auto& f) { f.website = "http://x.io"; }, "网站格式错误,必须以https://开始"},
        {"HTTPS twitter", [](auto& f) { f.twitter = "HTTPS://x.io"; }, "twitter格式错误,必须以https://开始"},
        {"bare telegram", [](auto& f) { f.telegram = "t.me/x"; }, "telegram格式错误,必须以https://开始"},
        {"https links", [](auto& f) { f.website = f.twitter = f.telegram = "https://x.io"; }, nullptr},
        {"bad link and no picture",
         [](auto& f) {
             f.twitter = "http://x";
             f.imagePath.clear();
         },
         "twitter格式错误,必须以https://开始"},
        {"no picture", [](auto& f) { f.imagePath = "  "; }, "还未选择图片"},
        {"a currency without a table entry", [](auto& f) { f.raisedToken = 1; }, "暂不支持该募集币种，请选择BNB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaunchRig rig;
        fourmeme::FormInputs f = goodForm();
        c.change(f);
        auto checked = rig.tool.checkForm(f);
        EXPECT_EQ(checked.has_value(), c.message == nullptr);
        if (c.message) {
            // Comparing the whole log proves that checking stops at the first fault, since a
            // second message would make the lists differ.
            EXPECT_EQ(rig.log->all(), std::vector<std::string>{c.message});
        } else EXPECT_TRUE(rig.log->all().empty());
    }
}

// The first buy is written twice, as decimal text in the request and as wei for the transaction,
// and the two must agree: 0.50 becomes "0.5" and 5 × 10^17 wei. Empty, unreadable and negative
// amounts count as no buy and do not refuse the form. 25 coins is 25 × 10^18 wei, which no longer
// fits in 64 bits.
TEST(FourMemeForm, TheRequestCarriesTheFormTheTableEntryAndTheFirstBuy) {
    struct Case {
        const char* amount;
        const char* preSale;
        const char* wei;
    };
    const Case cases[] = {
        {"", "0", "0"},   {"0.50", "0.5", "500000000000000000"},  {"abc", "0", "0"},
        {"-1", "0", "0"}, {" 25 ", "25", "25000000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        LaunchRig rig;
        fourmeme::FormInputs f = goodForm();
        f.amount = c.amount;
        f.website = " https://site.io ";
        auto checked = rig.tool.checkForm(f);
        ASSERT_TRUE(checked);
        EXPECT_EQ(checked->request.preSale, c.preSale);
        EXPECT_EQ(checked->firstBuy, BigInt(c.wei));
        EXPECT_EQ(checked->request.webUrl, "https://site.io");
        // The default selection is the first table entry, which is copied whole into the request;
        // the request's symbol is BNB like that entry's.
        EXPECT_EQ(checked->request.raisedToken, fourmeme::builtinRaisedTokens()[0]);
        EXPECT_EQ(checked->request.symbol, "BNB");
        EXPECT_EQ(checked->request.label, "AI");
        EXPECT_EQ(checked->imagePath, "/tmp/logo.png");
    }
}

TEST(FourMemeForm, LaunchTimeIsThePickersWhenChosenElseNow) {
    LaunchRig rig;
    fourmeme::FormInputs f = goodForm();
    // The time is set while the picker still counts as unused, so the first check shows that a
    // leftover value is ignored.
    f.startTimeMs = 1893456000000;
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The clock is read before the call, so five seconds of tolerance cover the time in between.
    // Millisecond times are far below 2^53 and lose nothing as doubles.
    EXPECT_NEAR(static_cast<double>(rig.tool.checkForm(f)->request.launchTime), static_cast<double>(now), 5000.0);
    f.launchTimeChosen = true;
    EXPECT_EQ(rig.tool.checkForm(f)->request.launchTime, 1893456000000);
}

// ---- wire records

TEST(FourMemeRecords, RequestsAreWrittenWithTheirKeysInOrderAndEmptyLinksLeftOut) {
    net::FourMemeRequest q;
    q.name = "N";
    q.shortName = "S";
    q.desc = "D";
    q.twitterUrl = "https://t";
    q.imgUrl = "https://img/p.png";
    q.raisedToken = fourmeme::builtinRaisedTokens()[0];
    q.launchTime = 1700000000123;
    q.preSale = "0.5";
    q.symbol = "BNB";
    q.label = "Meme";
    // The text is compared byte for byte, so key order and number form both count: saleRate is the
    // number 0.8 in the request but the string "0.8" inside raisedToken. The website and telegram
    // links were not set and have no key at all. Supply, raised amount and trading fee were not
    // set either and come from the record's defaults.
    EXPECT_EQ(net::fourMemeRequestJson(q),
              R"({"name":"N","shortName":"S","desc":"D","twitterUrl":"https://t","totalSupply":1000000000,)"
              R"("raisedAmount":24,"saleRate":0.8,"reserveRate":0,"imgUrl":"https://img/p.png","raisedToken":)"
              R"({"symbol":"BNB","nativeSymbol":"BNB","symbolAddress":"0xbb4cdb9cbd36b01bd1cbaebf2de08d9173bc095c",)"
              R"("deployCost":"0","buyFee":"0.01","sellFee":"0.01","minTradeFee":"0","b0Amount":"8",)"
              R"("totalBAmount":"24","totalAmount":"1000000000","logoUrl":"https://static.four.meme/market/)"
              R"(68b871b6-96f7-408c-b8d0-388d804b34275092658264263839640.png","tradeLevel":["0.1","0.5","1"],)"
              R"("status":"PUBLISH","buyTokenLink":"https://pancakeswap.finance/swap","reservedNumber":10,)"
              R"("saleRate":"0.8","networkCode":"BSC","platform":"MEME"},"launchTime":1700000000123,)"
              R"("funGroup":false,"preSale":"0.5","clickFun":false,"symbol":"BNB","label":"Meme",)"
              R"("lpTradingFee":0.0025})");
    EXPECT_EQ(net::nonceRequestJson("0xAb", "BSC"),
              R"({"accountAddress":"0xAb","verifyType":"LOGIN","networkCode":"BSC"})");
    // Empty loginIp and inviteCode stay in the text here, unlike the empty links of the creation
    // request. The address is written as given, without a change of letter case.
    EXPECT_EQ(net::loginInfoJson("0xAb", "BSC", "0x01"),
              R"({"region":"WEB","langType":"EN","loginIp":"","inviteCode":"","verifyInfo":{"address":"0xAb",)"
              R"("networkCode":"BSC","signature":"0x01","verifyType":"LOGIN"},"walletName":"MetaMask"})");
}

TEST(FourMemeRecords, RepliesIgnoreUnknownKeysKeepZeroForMissingOnesAndRefuseWrongTypes) {
    // The keys "extra" and "more" are unknown at two levels and are skipped, while the absent msg
    // reads as empty text.
    auto ok = net::decodeMemeCreateResp(
        R"({"code":0,"extra":[1],"data":{"createArg":"0x20","signature":"0x01","totalAmount":"1000000000","tokenId":7,"more":{}}})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->data.createArg, "0x20");
    EXPECT_EQ(ok->data.tokenId, 7);
    EXPECT_EQ(ok->msg, "");
    // A null is treated like a missing key, so code stays 0 and the reply still decodes.
    auto nulls = net::decodeHttpResp(R"({"code":null,"data":null})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->code, 0);
    // A wrong type is refused, not converted: the string "0" is no code, and the number 5 is no
    // data. A reply that is not an object, or not JSON at all, is refused too.
    for (const char* bad : {R"({"code":"0"})", R"({"data":5})", "[]", "<html>"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(net::decodeHttpResp(bad));
        EXPECT_FALSE(net::decodeMemeCreateResp(bad));
    }
    // Text in data suits the plain reply, which carries the nonce or the token that way, but the
    // creation reply needs an object there.
    EXPECT_FALSE(net::decodeMemeCreateResp(R"({"code":0,"data":"x"})"));
}

// ---- sign-in

TEST(FourMemeSignIn, SignsTheNonceMessageAndKeepsTheAccessTokenOutOfTheLog) {
    // Sign-in takes two requests: the first fetches a nonce for the main wallet's address, and the
    // second sends the signature over a fixed sentence ending in that nonce. The reply's data is
    // then the access token, which later requests carry in a header.
    LaunchRig rig;
    const std::string secret = "access-token-0123456789";
    // The handler uses `secret` by reference, so the string has to be declared before the server
    // and outlive it.
    nettest::LocalHttpServer pad([&](nettest::Exchange& ex) {
        if (ex.request.target == std::string(net::kNoncePath)) ex.reply(200, R"({"code":0,"msg":"","data":"n0nce"})");
        else ex.reply(200, R"({"code":0,"msg":"","data":")" + secret + "\"}");
    });
    rig.launch.pad.baseUrl = pad.url("");
    ASSERT_TRUE(rig.tool.Login());
    EXPECT_TRUE(rig.tool.hasSession());
    auto seen = pad.requests();
    ASSERT_EQ(seen.size(), 2u);
    const std::string main = rig.ctx.mainKey->address().checksum();
    EXPECT_EQ(seen[0].body, net::nonceRequestJson(main, "BSC"));
    // The nonce request carries neither header; the sign-in request names the create page as its
    // referer, and its access header has no value because no token is held yet.
    EXPECT_FALSE(seen[0].hasHeader("Meme-Web-Access"));
    EXPECT_FALSE(seen[0].hasHeader("Referer"));
    EXPECT_EQ(seen[1].target, std::string(net::kLoginPath));
    EXPECT_EQ(seen[1].header("Referer"), rig.launch.pad.baseUrl + "/create-token");
    EXPECT_EQ(seen[1].header("Meme-Web-Access"), "");
    // The sentence is signed exactly as written here, odd grammar included; changing one character
    // changes the signature and the body compared below.
    const auto signature = eth::personalSign(*rig.ctx.mainKey, eth::view(std::string("You are sign in Meme n0nce")));
    EXPECT_EQ(seen[1].body, net::loginInfoJson(main, "BSC", eth::toHex0x(signature)));
    // The last of the 65 signature bytes is the recovery value, expected in its 27 or 28 form and
    // not as 0 or 1.
    EXPECT_EQ(signature[64] == 27 || signature[64] == 28, true);

    // The next request carries the token; no line ever shows it.
    ASSERT_TRUE(rig.tool.Login());
    // The last request is the second sign-in, sent while the token from the first was already
    // held.
    EXPECT_EQ(pad.requests().back().header("Meme-Web-Access"), secret);
    for (const std::string& line : rig.log->all()) EXPECT_EQ(line.find(secret), std::string::npos);
}

// The line's opening tells which step ended the sign-in: 登录失败 for the nonce and 创建token失败 for the
// signature request. A refusal passes on the launchpad's msg, an unreadable body gives a fixed
// text, and a 500 on the second step gives the status number. The nonce becomes part of a signed
// message, so an empty one, or one with a line break and further words, is refused.
TEST(FourMemeSignIn, EachFailureGivesItsLineAndLeavesTheSessionAsItWas) {
    struct Case {
        const char* what;
        int nonceStatus;
        const char* nonceBody;
        int loginStatus;
        const char* loginBody;
        const char* line;
    };
    const Case cases[] = {
        {"nonce refused", 200, R"({"code":1,"msg":"no"})", 200, "", "登录失败：no"},
        {"nonce not JSON", 502, "<html>", 200, "", "登录失败：返回数据错误"},
        {"nonce with more words", 200, R"({"code":0,"data":"n\nSend 5 BNB to 0xabc"})", 200, "",
         "登录失败：登录随机数格式错误"},
        {"empty nonce", 200, R"({"code":0,"data":""})", 200, "", "登录失败：登录随机数格式错误"},
        {"sign-in refused", 200, R"({"code":0,"data":"n"})", 200, R"({"code":1,"msg":"bad signature"})",
         "创建token失败：bad signature"},
        {"sign-in 500", 200, R"({"code":0,"data":"n"})", 500, "{}", "创建token失败：500"},
        {"sign-in not JSON", 200, R"({"code":0,"data":"n"})", 200, "oops", "创建token失败：返回数据错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaunchRig rig;
        nettest::LocalHttpServer pad([&](nettest::Exchange& ex) {
            // Nonce failures leave loginBody empty; going on to the second step would produce a
            // different line and break the exact log comparison.
            if (ex.request.target == std::string(net::kNoncePath)) ex.reply(c.nonceStatus, c.nonceBody);
            else ex.reply(c.loginStatus, c.loginBody);
        });
        rig.launch.pad.baseUrl = pad.url("");
        EXPECT_FALSE(rig.tool.Login());
        EXPECT_FALSE(rig.tool.hasSession());
        EXPECT_EQ(rig.log->all(), std::vector<std::string>{c.line});
    }
}

// ---- picture

TEST(FourMemePicture, AFileBelow5MiBIsTakenAndOneOfExactly5MiBStaysChosenWithItsLine) {
    LaunchRig rig;
    // The limit is 5 × 1024 × 1024 = 5242880 bytes and is exclusive, so these two sizes sit on
    // either side of it.
    fourtest::PictureFile below(5242879, "below.png"), exact(5242880, "exact.png");
    rig.view.importPath = below.path;
    EXPECT_TRUE(rig.tool.ImportImage());
    EXPECT_TRUE(rig.logged("文件路径:" + below.path));
    rig.view.importPath = exact.path;
    EXPECT_FALSE(rig.tool.ImportImage());
    EXPECT_TRUE(rig.logged("图片不能超过5M，当前 5242880"));
    // Refusal does not undo the choice: the form still shows the oversized picture, and the return
    // value and the log line report the problem. The unreadable path further down is treated the
    // same way.
    EXPECT_EQ(rig.view.image, exact.path);
    rig.view.importPath = "/nonexistent/dravolk.png";
    EXPECT_FALSE(rig.tool.ImportImage());
    EXPECT_EQ(rig.log->count("读取图片大小失败: "), 1u);
    EXPECT_EQ(rig.view.image, "/nonexistent/dravolk.png");
    // A closed dialog returns false without touching the form, which is why three pictures were
    // shown after four imports.
    rig.view.importPath.reset();
    EXPECT_FALSE(rig.tool.ImportImage());
    EXPECT_EQ(rig.view.shownImages.size(), 3u);
}

// A picture refused when chosen, an empty file and a text file never reach the launchpad: nothing
// is posted (no sign-in either), each with its line.
TEST(FourMemePicture, AnUploadSendsOnlyAPictureBelow5MiBByItsContent) {
    LaunchRig rig;
    fourtest::PictureFile exact(5242880, "exact.png");
    // Both names extend the unique path of the oversized file, so they do not clash with another
    // test process. They belong to no PictureFile and are removed by hand at the end.
    const std::string empty = exact.path + ".empty.png", text = exact.path + ".text.png";
    // Opening the stream is enough to create a file of zero bytes.
    std::ofstream(empty, std::ios::binary).flush();
    // The .png ending does not help this file, because the format is judged by its first bytes.
    std::ofstream(text, std::ios::binary) << "not a picture at all";
    struct Case {
        std::string path;
        std::string line;
    } cases[] = {
        {exact.path, "图片不能超过5M，当前 5242880"},
        {empty, "图片格式错误，请选择PNG、JPG、GIF或WEBP图片"},
        {text, "图片格式错误，请选择PNG、JPG、GIF或WEBP图片"},
    };
    for (const Case& c : cases) {
        // Clearing the log keeps the two cases with the same line apart; otherwise the third would
        // pass on the second's message.
        rig.log->clear();
        EXPECT_FALSE(rig.tool.UploadImage(c.path)) << c.path;
        EXPECT_TRUE(rig.logged(c.line)) << c.path;
    }
    EXPECT_TRUE(rig.node.calls().empty());
    std::remove(empty.c_str());
    std::remove(text.c_str());
}

// ---- salt and address

eth::Bytes word(uint64_t low, uint8_t high = 0) {
    // Builds a 32-byte big-endian ABI word: `low` fills the last eight bytes and `high` sets the
    // first one, which makes a number beyond 64 bits. word(0x20) is 31 zero bytes and then 0x20.
    eth::Bytes w(32, 0);
    w[0] = high;
    for (int i = 0; i < 8; ++i) w[31 - i] = static_cast<uint8_t>(low >> (8 * i));
    return w;
}

TEST(FourMemeAddress, TheSaltIsTheSecondWordOfTheTupleTheFirstWordPointsTo) {
    eth::Bytes salt(32);
    // The bytes run from 1 to 32, all different, so a salt read from a shifted position cannot
    // match by chance.
    for (size_t i = 0; i < 32; ++i) salt[i] = static_cast<uint8_t>(i + 1);
    auto join = [](std::initializer_list<eth::Bytes> parts) {
        eth::Bytes out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return eth::toHex0x(out);
    };
    // Offset 0x20 puts the tuple at byte 32. Its first word is 7, and the salt is the 32 bytes
    // from byte 64. In the next input the offset is 0x40, so the salt starts at byte 96.
    const std::string tuple = join({word(0x20), word(7), salt, word(0)});
    auto got = FourMeme::getSalt(tuple);
    ASSERT_TRUE(got);
    EXPECT_EQ(eth::Bytes(got->begin(), got->end()), salt);
    // Only the offset's lowest 64 bits count.
    auto high = FourMeme::getSalt(join({word(0x40, 0xff), word(0), word(7), salt}));
    ASSERT_TRUE(high);
    EXPECT_EQ(eth::Bytes(high->begin(), high->end()), salt);

    // The first four inputs are not hex, empty, cut off before the salt and one byte short of it.
    // The last two aim at overflow: the salt ends 64 bytes past the offset, and with 2^64 - 64
    // that sum wraps to 0, which a plain comparison with the length would accept. The bounds check
    // must therefore not rely on a wrapped sum.
    for (const std::string& bad :
         {std::string("0x20zz"), std::string("0x"), join({word(0x20), word(7)}),
          join({word(0x20), word(7), eth::Bytes(31, 1)}), join({word(~uint64_t(0)), word(7), salt}),
          join({word(~uint64_t(0) - 63), word(7), salt})}) {
        SCOPED_TRACE(bad.substr(0, 80));
        EXPECT_FALSE(FourMeme::getSalt(bad));
    }
}

// CREATE2 takes the last 20 bytes of keccak256(0xff, deployer, salt, code hash). The deployer and
// the hash come from the session's settings and the salt from the creation arguments, so a
// published example can check all three at once.
TEST(FourMemeAddress, ThePredictionIsCreate2WithTheSettingsDeployerAndCodeHash) {
    LaunchRig rig;
    // EIP-1014's example 2: deployer 0xdeadbeef…, salt 0, init code 0x00.
    rig.launch.pad.tokenDeployer = addr("0xdeadbeef00000000000000000000000000000000");
    // The settings hold the hash of the init code, not the code itself; here that code is the
    // single byte 0x00.
    const eth::Hash32 codeHash = eth::keccak256(eth::Bytes{0x00});
    rig.launch.pad.tokenCodeHash = codeHash;
    eth::Bytes arg = word(0x20);
    // After the offset word come the tuple's first word and then the salt, both zero.
    for (const auto& w : {word(0), word(0)}) arg.insert(arg.end(), w.begin(), w.end());
    auto a = rig.tool.getFourAddr(eth::toHex0x(arg));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->checksum(), "0xB928f69Bb1D91Cd65274e3c79d8986362984fDA3");
    EXPECT_FALSE(rig.tool.getFourAddr("not hex"));
}

// The salt is needed to predict the token's address, so arguments that are too short, not hex or
// empty must end the bundle while nothing has been prepared yet.
TEST(FourMemeAddress, CreationArgumentsWithoutASaltEndTheLaunchBeforeAnythingIsSigned) {
    LaunchRig rig;
    for (const char* arg : {"0x1234", "creation", ""}) {
        SCOPED_TRACE(arg);
        net::FourMemeResp resp;
        resp.totalAmount = "1000000000";
        resp.createArg = arg;
        resp.signature = "0x00";
        auto [ok, message] = rig.tool.BundleTxs(BigInt(0), fourmeme::builtinRaisedTokens()[0], resp);
        EXPECT_FALSE(ok);
        // rfind with position 0 matches only at the very start, so this is a prefix check.
        EXPECT_EQ(message.rfind("创建token失败，", 0), 0u) << message;
        const std::string reason = message.substr(std::string("创建token失败，").size());
        // The prefix itself contains the word token, so it is cut off first. What remains must
        // have no small Latin letters, which keeps raw exception texts out of the message.
        EXPECT_EQ(reason.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << message;
    }
    // An account's transaction count is needed to sign its next transaction, so no such query
    // means that signing was not reached.
    EXPECT_TRUE(rig.node.callsOf("eth_getTransactionCount").empty());
}

// ---- launch wallets

TEST(FourMemeWallets, AKeyFileSkipsBadLinesAndTheMainWalletAndKeepsEachWalletOnce) {
    LaunchRig rig;
    TempDir dir;
    const std::string main = eth::PrivateKeyHex(*rig.ctx.mainKey);
    // The file mixes a byte order mark, Windows line ends, a blank line, a 0x prefix with outer
    // blanks, an unreadable line, an address----key line, the main wallet's key and a repeated
    // key.
    rig.view.importPath =
        dir.write("keys.txt", "\xEF\xBB\xBF" + hexKey(11) + "\r\n\n  0x" + hexKey(12) + "  \nnot a key\n" +
                                  addressOf(13) + "----" + hexKey(13) + "\n" + main + "\n" + hexKey(11) + "\n");
    rig.tool.LoadFromFile();
    // Keys come out in file order in one form, without 0x, and from an address----key line only
    // the key is kept.
    EXPECT_EQ(rig.view.lines, (std::vector<std::string>{hexKey(11), hexKey(12), hexKey(13)}));
    const auto log = rig.log->all();
    EXPECT_EQ(log.front(), "读取文件" + *rig.view.importPath);
    // Only the unreadable line counts as an error; the blank line and the repeated key add none.
    EXPECT_EQ(rig.log->count("账号解析错误"), 1u);
    EXPECT_TRUE(rig.logged("文件中包含主账号，已排除"));
    EXPECT_EQ(log.back(), "账号数量3");
    // Loading reports counts and errors, but a private key must not appear in the log.
    for (const std::string& line : log) EXPECT_EQ(line.find(hexKey(11)), std::string::npos);

    rig.view.importPath = dir.path.string() + "/missing.txt";
    rig.tool.LoadFromFile();
    EXPECT_EQ(rig.log->count("文件读取错误"), 1u);
    // A file that cannot be read leaves the list loaded before it in place.
    EXPECT_EQ(rig.view.lines.size(), 3u);
}

TEST(FourMemeWallets, TheCheckedHomeRowsGiveTheirKeysWithoutTheMainWallet) {
    LaunchRig rig;
    // No home rows have been supplied yet, which is answered like an empty selection: with a
    // dialog.
    rig.tool.LoadFromMain();
    EXPECT_EQ(rig.dialogs.messages(), std::vector<std::string>{"没有选择账号"});
    // Of the three rows, the second has no key and the third is the main wallet, so only the first
    // can reach the list.
    rig.tool.setHomeRows([&] {
        return std::vector<tools::HomeRow>{{addressOf(21), keyOf(21)},
                                           {addressOf(22), std::nullopt},
                                           {rig.ctx.mainKey->address().checksum(), *rig.ctx.mainKey}};
    });
    rig.tool.LoadFromMain();
    EXPECT_EQ(rig.view.lines, std::vector<std::string>{hexKey(21)});
    EXPECT_EQ(rig.log->all().back(), "账号数量1");
}

// ---- buy amounts

struct AmountsRig : LaunchRig {
    // The i-th key is hexKey(100 + i) and owns the i-th balance, which lets a test name a wallet
    // by its index.
    std::vector<std::string> keys;
    explicit AmountsRig(const std::vector<BigInt>& balances) {
        for (size_t i = 0; i < balances.size(); ++i) keys.push_back(hexKey(100 + i));
        view.lines = keys;
        // The lines must be in the view before this query, because balances are tied to the keys
        // queried. The log is cleared afterwards so that tests see only what their own calls
        // write.
        queried(balances);
        log->clear();
    }
};

TEST(FourMemeAmounts, ModesWriteTheirAmountsAndTotalsWithBalancesPast64Bits) {
    const BigInt twenty = kCoin * 20;  // above 2^64 wei
    struct Case {
        const char* what;
        int mode;
        std::map<Input, std::string> inputs;
        std::vector<BigInt> balances;
        std::vector<const char*> amounts;
        const char* total;
    };
    // Each line gets its amount with 18 fixed places, while the total drops trailing zeros: 20 and
    // 1 coins at 100 percent give "21", and half of 25 coins gives "12.5". Zero percent is allowed
    // and writes zero amounts.
    const Case cases[] = {
        {"percent 100",
         fourmeme::kPercent,
         {{Input::BuyPercent, "100"}},
         {twenty, kCoin},
         {"20.000000000000000000", "1.000000000000000000"},
         "21"},
        {"percent 0", fourmeme::kPercent, {{Input::BuyPercent, "0"}}, {twenty}, {"0.000000000000000000"}, "0"},
        {"percent 50 of 25 coins",
         fourmeme::kPercent,
         {{Input::BuyPercent, "50"}},
         {kCoin * 25},
         {"12.500000000000000000"},
         "12.5"},
        {"fixed 19 of 20 coins",
         fourmeme::kFixed,
         {{Input::BuyAmount, "19"}},
         {twenty, twenty},
         {"19.000000000000000000", "19.000000000000000000"},
         "38"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AmountsRig rig(c.balances);
        rig.view.buyModel = c.mode;
        // Values from the case replace the view's defaults, such as the 50 percent preset.
        for (const auto& [k, v] : c.inputs) rig.view.inputs[k] = v;
        rig.tool.BuildAmount();
        ASSERT_EQ(rig.view.lines.size(), c.amounts.size());
        for (size_t i = 0; i < c.amounts.size(); ++i)
            EXPECT_EQ(rig.view.lines[i], std::string(c.amounts[i]) + "----" + rig.keys[i]);
        EXPECT_EQ(rig.view.outputs[Output::TotalBuy], c.total);
        EXPECT_EQ(rig.view.outputs[Output::TotalNum], std::to_string(c.amounts.size()));
    }
}

TEST(FourMemeAmounts, RandomAmountsStayInTheRangeOrTakeAShortBalance) {
    // The second wallet holds 0.015 coins, inside the range of 0.01 to 0.02, so some draws are
    // more than it owns.
    AmountsRig rig({kCoin, BigInt("15000000000000000"), kCoin * 30});
    rig.view.buyModel = fourmeme::kRandom;
    rig.view.inputs[Input::BuyMinAmount] = "0.01";
    rig.view.inputs[Input::BuyMaxAmount] = "0.02";
    // The amounts are random, so one run would show little; twenty runs give the short balance a
    // fair chance to matter.
    for (int run = 0; run < 20; ++run) {
        // The previous run put amounts in front of the keys, so each run starts again from bare
        // keys.
        rig.view.lines = rig.keys;
        rig.tool.BuildAmount();
        for (size_t i = 0; i < 3; ++i) {
            auto amount = eth::Decimal::parse(rig.view.lines[i].substr(0, rig.view.lines[i].find("----"))).value();
            EXPECT_GE(amount, eth::Decimal::parse("0.01").value());
            // The maximum is exclusive. The short wallet may spend its whole balance, so its bound
            // is one wei above 0.015.
            EXPECT_LT(amount, eth::Decimal::parse(i == 1 ? "0.015000000000000001" : "0.02").value());
        }
    }
}

// BuildAmount has two ways to answer, a log line or a dialog, and a nullptr means that channel is
// not compared in that row. A key rewritten with 0x no longer matches its queried balance,
// although it is the same key. An upside-down range and an unreadable minimum have separate
// messages.
TEST(FourMemeAmounts, StopsAndRefusalsGiveTheirMessages) {
    struct Case {
        const char* what;
        std::function<void(AmountsRig&)> change;
        const char* line;     // logged
        const char* message;  // shown
        bool totalsKept;
    };
    const Case cases[] = {
        {"percent 101", [](AmountsRig& r) { r.view.inputs[Input::BuyPercent] = "101"; }, "比例设置错误", nullptr, true},
        {"key with 0x", [](AmountsRig& r) { r.view.lines[0] = "0x" + r.keys[0]; }, "请先查询账号余额", nullptr, true},
        {"line count changed", [](AmountsRig& r) { r.view.lines.pop_back(); }, nullptr,
         "私钥数量有变更，请重新查询余额", true},
        {"no lines", [](AmountsRig& r) { r.view.lines.clear(); }, nullptr, "还未输入要买入的私钥", true},
        {"empty line", [](AmountsRig& r) { r.view.lines[1].clear(); }, nullptr, "私钥不能空", true},
        {"bad fixed amount",
         [](AmountsRig& r) {
             r.view.buyModel = fourmeme::kFixed;
             r.view.inputs[Input::BuyAmount] = "x";
         },
         nullptr, nullptr, true},
        {"range upside down",
         [](AmountsRig& r) {
             r.view.buyModel = fourmeme::kRandom;
             r.view.inputs[Input::BuyMinAmount] = "0.2";
             r.view.inputs[Input::BuyMaxAmount] = "0.1";
         },
         nullptr, "买入最大金额必须大于最小金额", true},
        {"bad minimum",
         [](AmountsRig& r) {
             r.view.buyModel = fourmeme::kRandom;
             r.view.inputs[Input::BuyMinAmount] = "?";
         },
         nullptr, "买入最小金额设置错误", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AmountsRig rig({kCoin, kCoin});
        // The marker stands for an earlier total; a refused run must not replace it.
        rig.view.outputs[Output::TotalBuy] = "before";
        c.change(rig);
        rig.tool.BuildAmount();
        if (c.line) {
            EXPECT_EQ(rig.log->all(), std::vector<std::string>{c.line});
        }
        if (c.message) {
            EXPECT_EQ(rig.dialogs.messages(), std::vector<std::string>{c.message});
        }
        if (c.totalsKept) {
            EXPECT_EQ(rig.view.outputs[Output::TotalBuy], "before");
        }
    }
}

// Lines are rewritten one at a time with no rollback. With 1, 0.05 and 1 coins and a fixed 0.1,
// the first line already has its amount when the second wallet turns out short, and the totals are
// not written at all.
TEST(FourMemeAmounts, AFixedAmountAboveABalanceStopsAfterTheLinesBefore) {
    AmountsRig rig({kCoin, BigInt("50000000000000000"), kCoin});
    rig.view.buyModel = fourmeme::kFixed;
    rig.view.inputs[Input::BuyAmount] = "0.1";
    rig.tool.BuildAmount();
    // The message names the wallet by its address; index 1 is key 101.
    EXPECT_EQ(rig.log->all(), std::vector<std::string>{keyOf(101).address().checksum() + "，余额不足"});
    EXPECT_EQ(rig.view.lines[0], "0.100000000000000000----" + rig.keys[0]);
    EXPECT_EQ(rig.view.lines[1], rig.keys[1]);
    EXPECT_TRUE(rig.view.outputs.empty());
}

// ---- the list at launch

TEST(FourMemeLaunchList, ReadsAmountsPast64BitsAndRefusesWhatTheLaunchCannotUse) {
    AmountsRig rig({kCoin * 30, kCoin});
    const std::vector<std::string> good{"25.5----" + rig.keys[0], "0.1----" + rig.keys[1]};
    // A list is accepted as generated, amount----key, and each account joins the typed amount with
    // the balance from the earlier query. 25.5 coins is 25500000000000000000 wei, above 2^64.
    auto accounts = rig.tool.parseAccount(good);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].buyAmount, BigInt("25500000000000000000"));
    EXPECT_EQ(accounts[0].ethAmount, kCoin * 30);

    struct Case {
        std::vector<std::string> lines;
        const char* line;
        const char* message;
    };
    const std::string mainKey = eth::PrivateKeyHex(*rig.ctx.mainKey);
    // A line needs exactly two fields, so a bare key and a third field are both refused. For an
    // unreadable key the message stops at the colon and does not repeat the text, while a bad
    // amount is quoted. Key 555 is valid but was not part of the query, so it has no balance to
    // launch with.
    const Case cases[] = {
        {{rig.keys[0]}, "格式错误，请点击生成金额", nullptr},
        {{"1----" + rig.keys[0] + "----x"}, "格式错误，请点击生成金额", nullptr},
        {{"1----nokey"}, "私钥出现错误：", nullptr},
        {{"1----" + mainKey}, nullptr, "捆绑账号不能包含主账号"},
        {{"abc----" + rig.keys[0]}, "金额出现错误：abc", nullptr},
        {{"1----" + hexKey(555)}, "还未查询账号余额：1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0].substr(0, 12));
        // The rig is shared because its balances are needed by each case, so the log and dialogs
        // are emptied between them.
        rig.log->clear();
        rig.dialogs.clear();
        // Refusal is signalled by an empty list, so a caller has to treat empty as a stop.
        EXPECT_TRUE(rig.tool.parseAccount(c.lines).empty());
        if (c.line) {
            EXPECT_EQ(rig.log->all(), std::vector<std::string>{c.line});
        }
        if (c.message) {
            EXPECT_EQ(rig.dialogs.messages(), std::vector<std::string>{c.message});
        }
    }
}

}  // namespace
