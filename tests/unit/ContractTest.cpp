// The sixteen members as the contract (contract/contract.json) describes
// them, against the library's reading of the argument document: the order
// they are checked in, and the block, offset and type each lands in; and
// the header's default document and code texts.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Fixture.h"
#include "support/ConversionArguments.h"
#include "support/ParameterBlocks.h"
#include "support/ResultCodes.h"
#include "tessel-duvu/tessel-duvu.h"

namespace {

using namespace tessel_duvu;

// Only Video and Audio are byte blocks that bytesOf() can read. Option and Switch mark members
// whose results are the plain fields priority and acceleration, so tests branch on them before
// they use an offset.
enum class Block { Video, Audio, Option, Switch };
// Decides how stored() encodes a value: Int32 takes the low four bytes, Double eight bytes after a
// numeric conversion, and Int64 eight bytes as they are.
enum class Type { Int64, Int32, Double, Switch };

// One row per member. The order of the rows matters as well as their contents, because
// MembersAreCheckedInTheContractsOrder builds its documents row by row.
struct ContractMember {
    const char* name;
    Block block;
    std::size_t offset;  // within its block; 0 for an option or a switch
    Type type;
    // A whole number even for a Double member: the 25 of VideoFrameRate becomes 25.0 in stored()
    // before its bytes are compared.
    int64_t defaultValue;
};

// contract:members (generated from contract/contract.json by contract/generate.py)
constexpr std::size_t kVideoBlockSize = 3128;
constexpr std::size_t kAudioBlockSize = 3112;
constexpr ContractMember kContractMembers[] = {
    {"AudioBitrate", Block::Audio, 8, Type::Int64, 128000},
    {"AudioChannels", Block::Audio, 20, Type::Int32, 2},
    {"AudioFormat", Block::Audio, 32, Type::Int32, 1},
    {"AudioSampleRate", Block::Audio, 16, Type::Int32, 48000},
    {"AudioIndex", Block::Audio, 4, Type::Int32, 0},
    {"AudioId", Block::Audio, 0, Type::Int32, 0},
    {"Container", Block::Video, 40, Type::Int32, 1},
    {"VideoCodec", Block::Video, 44, Type::Int32, 1},
    {"VideoBitrate", Block::Video, 16, Type::Int64, 2000000},
    {"VideoFrameRate", Block::Video, 24, Type::Double, 25},
    {"VideoHeight", Block::Video, 12, Type::Int32, 720},
    {"VideoWidth", Block::Video, 8, Type::Int32, 1280},
    {"VideoIndex", Block::Video, 4, Type::Int32, 0},
    {"VideoId", Block::Video, 0, Type::Int32, 0},
    {"ConvPriority", Block::Option, 0, Type::Int32, 1},
    {"AcceleratorActivated", Block::Switch, 0, Type::Switch, 0},
};
// /contract:members

// A value whose every byte differs from the others and from zero.
constexpr int64_t kDistinct = 0x1122334455667788;

// Copies the block's raw memory, including bytes that no member owns. Any value other than Video
// is read as the audio block, so callers must have dealt with Option and Switch first.
std::vector<unsigned char> bytesOf(const ConversionArguments& arguments, Block block) {
    const auto* start = block == Block::Video ? reinterpret_cast<const unsigned char*>(&arguments.video)
                                              : reinterpret_cast<const unsigned char*>(&arguments.audio);
    return {start, start + (block == Block::Video ? sizeof(VideoParams) : sizeof(AudioParams))};
}

// The bytes a member's value takes in its block.
std::vector<unsigned char> stored(Type type, int64_t value) {
    std::vector<unsigned char> bytes;
    if (type == Type::Int32) {
        // The cast through unsigned types keeps the low 32 bits: 0x1122334455667788 becomes
        // 0x55667788.
        const auto low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
        bytes.resize(sizeof low);
        std::memcpy(bytes.data(), &low, sizeof low);
    } else if (type == Type::Double) {
        // Converts the number instead of copying its bits. kDistinct needs more than the 53 bits a
        // double holds exactly, so the expected bytes are those of the rounded value.
        const auto real = static_cast<double>(value);
        bytes.resize(sizeof real);
        std::memcpy(bytes.data(), &real, sizeof real);
    } else {
        bytes.resize(sizeof value);
        std::memcpy(bytes.data(), &value, sizeof value);
    }
    return bytes;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a refused
// document the caller therefore goes on with whatever the parse left in the result.
ConversionArguments parsed(const std::string& json) {
    ConversionArguments arguments;
    EXPECT_EQ(parseConversionArguments(json.c_str(), arguments), kResultOk) << json;
    return arguments;
}

// The default document with `name` given again, last, as `value`.
std::string defaultsWith(const char* name, int64_t value) {
    std::string json = TESSEL_DEFAULT_ARGUMENTS_JSON;
    // Goes in just before the last character, which must be the closing brace: {"A":1} with B as 2
    // becomes {"A":1,"B":2}. When the name is already there, the later one counts, so the default
    // is overridden.
    json.insert(json.size() - 1, std::string(",\"") + name + "\":" + std::to_string(value));
    return json;
}

class Contract : public FakesTest {};

// Offsets alone would not show bytes added or lost behind the last member, so the whole sizes are
// compared too.
TEST_F(Contract, BlocksHaveTheContractsSizes) {
    EXPECT_EQ(sizeof(VideoParams), kVideoBlockSize);
    EXPECT_EQ(sizeof(AudioParams), kAudioBlockSize);
}

// Parses the defaults once and then one changed document per row, and compares the two results
// byte by byte. For AudioChannels, bytes 20 to 23 of the audio block must go from 2 to 0x55667788
// while the bytes around them stay as they were.
TEST_F(Contract, EachMemberTakesItsOwnBytesWithItsTypeAndDefault) {
    const ConversionArguments defaults = parsed(TESSEL_DEFAULT_ARGUMENTS_JSON);
    for (const ContractMember& member : kContractMembers) {
        SCOPED_TRACE(member.name);
        const ConversionArguments changed = parsed(defaultsWith(member.name, kDistinct));
        if (member.block == Block::Option) {
            EXPECT_EQ(defaults.priority, member.defaultValue);
            // The low 32 bits of kDistinct, as for an Int32 member of a block.
            EXPECT_EQ(changed.priority, 0x55667788);
            continue;
        }
        if (member.block == Block::Switch) {
            // Acceleration is a bool, so kDistinct would leave no bytes to recognise. The values 1
            // and 0 are parsed separately to see both states.
            EXPECT_EQ(defaults.acceleration, member.defaultValue == 1);
            EXPECT_TRUE(parsed(defaultsWith(member.name, 1)).acceleration);
            EXPECT_FALSE(parsed(defaultsWith(member.name, 0)).acceleration);
            continue;
        }
        const std::vector<unsigned char> before = bytesOf(defaults, member.block);
        const std::vector<unsigned char> after = bytesOf(changed, member.block);
        const std::vector<unsigned char> value = stored(member.type, kDistinct);
        const std::vector<unsigned char> defaultValue = stored(member.type, member.defaultValue);
        // The loop below stops at the end of the block, so a member reaching past it would have
        // bytes that are never compared. This check stops the test instead.
        ASSERT_LE(member.offset + value.size(), after.size());
        for (std::size_t at = 0; at < after.size(); ++at) {
            const bool own = at >= member.offset && at < member.offset + value.size();
            if (own) {
                EXPECT_EQ(after[at], value[at - member.offset]) << "byte " << at;
                EXPECT_EQ(before[at], defaultValue[at - member.offset]) << "default, byte " << at;
            } else {
                // Compared with the default parse and not with zero, because the neighbouring
                // members hold their own defaults.
                EXPECT_EQ(after[at], before[at]) << "byte " << at << " is not the member's";
            }
        }
        // The other block is untouched.
        const Block other = member.block == Block::Video ? Block::Audio : Block::Video;
        // Shows a value that was written to the right offset but in the wrong block as well.
        EXPECT_EQ(bytesOf(changed, other), bytesOf(defaults, other));
    }
}

TEST_F(Contract, MembersAreCheckedInTheContractsOrder) {
    // With the members before the i-th present, the i-th is the one reported.
    std::string json = "{";
    // The first round parses {} and expects AudioBitrate to be reported. The second parses
    // {"AudioBitrate":128000} and expects AudioChannels, and so on down the table.
    for (const ContractMember& member : kContractMembers) {
        // Each refused document leaves a log text, so without the reset the comparison with a
        // single text would fail from the second round on.
        fake::logger().reset();
        ConversionArguments arguments;
        EXPECT_EQ(parseConversionArguments((json + "}").c_str(), arguments), kResultInvalidArgument) << member.name;
        EXPECT_EQ(logTexts(), std::vector<std::string>{std::string("tessel_conv_raw | ") + member.name + " is invalid"});
        // A size above 1 means that something already follows the opening brace, so a comma is
        // needed. The member is added after its own check, which leaves it present for the next
        // rows.
        json += std::string(json.size() > 1 ? "," : "") + "\"" + member.name + "\":" +
                std::to_string(member.defaultValue);
    }
}

// The worker reports the library's constants to its callback, while a host compares with the
// header's names, so the two sets must stay equal.
TEST_F(Contract, HeaderNamesTheTaskCodesTheLibraryStores) {
    EXPECT_EQ(TESSEL_E_TASK_NO_TRANSCODER, kTaskNoTranscoder);
    EXPECT_EQ(TESSEL_E_TASK_FAILED, kTaskFailedWithoutCode);
}

// Crosses calls with codes, including pairs that make no sense together, because a host may pass
// any number and still needs a text to show.
TEST_F(Contract, ResultTextIsNeverNullAndTellsListedCodesApart) {
    const tessel_result_of calls[] = {
        TESSEL_RESULT_OF_CONV_RAW,       TESSEL_RESULT_OF_CONV_GET_PROGRESS_RAW, TESSEL_RESULT_OF_TASK,
        TESSEL_RESULT_OF_CONV_CLOSE_RAW, TESSEL_RESULT_OF_UNITE_STREAMS,         TESSEL_RESULT_OF_SAVE_FRAME_RAW,
        TESSEL_RESULT_OF_AUDIO_CONV_RAW, static_cast<tessel_result_of>(7)};  // no call, yet within the enum's range
    const int codes[] = {TESSEL_OK, TESSEL_E_INVALID_ARGUMENT, TESSEL_E_FAILED, -7, -8, -9, 12345};
    for (const tessel_result_of of : calls) {
        for (const int code : codes) {
            const char* text = tessel_result_text(of, code);
            // Has to be an ASSERT: strlen on a null pointer in the next check would be undefined.
            ASSERT_NE(text, nullptr) << of << " " << code;
            EXPECT_GT(std::strlen(text), 0u) << of << " " << code;
        }
    }
    // Uniting refuses a null path and an unpaired high surrogate with the same code.
    EXPECT_THAT(tessel_result_text(TESSEL_RESULT_OF_UNITE_STREAMS, TESSEL_E_INVALID_ARGUMENT),
                ::testing::HasSubstr("surrogate"));
    // The same number means different things from different calls.
    EXPECT_STRNE(tessel_result_text(TESSEL_RESULT_OF_TASK, -9),
                 tessel_result_text(TESSEL_RESULT_OF_UNITE_STREAMS, -9));
    // The call must make a difference for this number too, so one fallback text shared by all
    // calls would not pass.
    EXPECT_STRNE(tessel_result_text(TESSEL_RESULT_OF_TASK, 12345),
                 tessel_result_text(TESSEL_RESULT_OF_CONV_RAW, 12345));
}

}  // namespace
