/*
 * Tests for the OGG tune modifier, run against a tune encoded from a recipe and packed in an
 * archive that the stream dispatcher reads from memory. The modifier is created lazily by
 * Modifier(), so a test can destroy it and make a new one to check the one-instance rule. Played
 * audio is compared sample by sample with excerpts of the decoded tune. The tests cover volume
 * mapping and clamping, the rewind on stop, the probe-scope exemption, the name kept after a
 * failed load, and the silence left after destruction while playing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "DemoSys/CKWParam.h"
#include "DemoSys/IEntityFactory.h"
#include "Modifier/Misc/COGGPlayerModifier.h"
#include "MusicTestSupport.h"
#include "ThrownMessage.h"
#include "rar/CRarArchiveWriter.h"

namespace {

using Kabelwurm::DemoSys::CKWEntitityFactory;
using Kabelwurm::DemoSys::CKWStreamDispatcher;
using Kabelwurm::DemoSys::IEntity;
using Kabelwurm::Time::IKWTimeSource;
using Tools::Tune::CTuneRecipe;

// The modifier over a tune packed in an archive that the stream dispatcher
// holds in memory, as in a packed demo.
class OGGPlayerModifierTest : public MusicTest {
protected:
    // The decoded tune is the reference that Play() output is compared against. The member name
    // must match the "FileName" the tests set. Init runs here so the archive is in place before
    // any modifier loads from it.
    OGGPlayerModifierTest() {
        m_CRecipe.seconds = 2.0;
        m_CRecipe.clicks = {0.5};
        const std::string tune = Tools::Tune::EncodeTune(m_CRecipe);
        m_CTune = Tools::Tune::DecodeTune(tune);
        Tools::Rar::SRarMember member;
        member.name = "Music\\Tune.ogg";
        member.data.assign(tune.begin(), tune.end());
        m_CArchive = Tools::Rar::WriteRarArchive({member}).bytes;
        CKWStreamDispatcher::Instance()->Init(reinterpret_cast<const char*>(m_CArchive.data()),
                                              CKWStreamDispatcher::kArchiveInMemory,
                                              static_cast<int>(m_CArchive.size()));
    }
    // The modifier is destroyed before the dispatcher goes back to plain files. m_CArchive is a
    // member, so it outlives this body and the archive bytes stay valid while the modifier is
    // destroyed.
    ~OGGPlayerModifierTest() override {
        m_CFactory.Destroy(m_pIModifier);
        CKWStreamDispatcher::Instance()->Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
    }

    void Set(const char* name, const char* text) { Modifier()->GetAnimatable()->GetParamByName(name)->SetFromText(text); }
    std::string Get(const char* name) {
        return Modifier()->GetAnimatable()->GetParamByName(name)->GetObj()->ToString();
    }
    // Creating on first use lets a test reset m_pIModifier to null after Destroy and get a fresh
    // instance.
    IEntity* Modifier() {
        if (m_pIModifier == nullptr) m_pIModifier = m_CFactory.Create();
        return m_pIModifier;
    }

    CTuneRecipe m_CRecipe;
    Tools::Tune::CDecodedTune m_CTune;
    std::vector<uint8_t> m_CArchive;
    CKWEntitityFactory<COGGPlayerModifier> m_CFactory;
    IEntity* m_pIModifier = nullptr;
};

TEST_F(OGGPlayerModifierTest, SelectsPlaysAndSetsTheVolumeOfATuneFromAnArchive) {
    EXPECT_EQ(std::string(Modifier()->GetTypeName().GetText()), "OGG Tune");
    EXPECT_EQ(Get("Volume"), "100");
    EXPECT_EQ(Get("Playing"), "false");
    Set("FileName", "Music\\Tune.ogg");
    Set("Playing", "true");
    EXPECT_EQ(m_pCPlayer->GetState(), IKWTimeSource::kRunning);
    EXPECT_EQ(FirstDifference(Play(0.3), Excerpt(m_CTune, 0.0, 0.3)), -1);

    // Half the volume is -50 dB: every value scaled by 10^(-5000/2000).
    Set("Volume", "50");
    EXPECT_EQ(Kabelwurm::Sound::MusicGetVolume(), -5000);
    std::vector<int16_t> expected = Excerpt(m_CTune, 0.3, 0.3);
    // For example, a sample of 10000 becomes 10000 × 0.00316 ≈ 31.6, which rounds to 32.
    for (int16_t& value : expected) value = static_cast<int16_t>(std::lround(value * std::pow(10.0, -2.5)));
    EXPECT_EQ(FirstDifference(Play(0.3), expected), -1);

    struct Case {
        const char* set;
        const char* reads;
        int volume;
    } cases[] = {{"150", "100", 0}, {"-5", "0", -10000}, {"0", "0", -10000}, {"100", "100", 0}, {"73", "73", -2700}};
    for (const Case& c : cases) {
        Set("Volume", c.set);
        EXPECT_EQ(Get("Volume"), c.reads) << c.set;
        EXPECT_EQ(Kabelwurm::Sound::MusicGetVolume(), c.volume) << c.set;
    }

    // Stopping rewinds to 0, and a repeated stop must not fail or move the time.
    Set("Playing", "false");
    EXPECT_EQ(m_pCPlayer->GetState(), IKWTimeSource::kStopped);
    EXPECT_EQ(Time(), 0);
    Set("Playing", "false");
    EXPECT_EQ(m_pCPlayer->GetState(), IKWTimeSource::kStopped) << "stopping again keeps it stopped at 0";
    EXPECT_EQ(Time(), 0);
}

TEST_F(OGGPlayerModifierTest, OneInstanceAtATime) {
    Modifier();
    // A second Create while one instance exists throws, and the instance count stays at one.
    EXPECT_EQ(ThrownMessage([&] { m_CFactory.Create(); }), "One instance of the OGG player is enough!");
    m_CFactory.Destroy(m_pIModifier);
    m_pIModifier = nullptr;
    EXPECT_NO_THROW(Modifier()) << "the failed second one left the count at one";
}

// The plug-in enumeration makes and destroys one of each kind while the
// production's own tune modifier plays: the probe is not refused, and its end
// neither stops nor closes the tune.
TEST_F(OGGPlayerModifierTest, AProbeLeavesThePlayingTuneAlone) {
    Set("FileName", "Music\\Tune.ogg");
    Set("Playing", "true");
    EXPECT_EQ(FirstDifference(Play(0.2), Excerpt(m_CTune, 0.0, 0.2)), -1);
    {
        // The check is lifted only while this scope object lives, which ends at the closing brace.
        const Kabelwurm::DemoSys::CKWProbeScope probing;
        IEntity* probe = m_CFactory.Create();
        EXPECT_EQ(std::string(probe->GetTypeName().GetText()), "OGG Tune");
        m_CFactory.Destroy(probe);
    }
    EXPECT_EQ(m_pCPlayer->GetState(), IKWTimeSource::kRunning);
    EXPECT_EQ(FirstDifference(Play(0.3), Excerpt(m_CTune, 0.2, 0.3)), -1);
    EXPECT_EQ(ThrownMessage([&] { m_CFactory.Create(); }), "One instance of the OGG player is enough!")
        << "outside the enumeration the check holds again";
}

TEST_F(OGGPlayerModifierTest, AnUnknownTuneKeepsItsNameAndTheError) {
    // Only the file name's presence in the message is checked, not its exact wording.
    EXPECT_EQ(ThrownMessage([&] { Set("FileName", "Music\\Missing.ogg"); }).find("Missing.ogg") != std::string::npos,
              true);
    EXPECT_EQ(Get("FileName"), "Music\\Missing.ogg");
}

// Going away while the music plays stops it and closes the tune before its
// bytes are released: starting the music again plays silence from there.
TEST_F(OGGPlayerModifierTest, DestroyedWhilePlayingLeavesSilence) {
    Set("FileName", "Music\\Tune.ogg");
    Set("Playing", "true");
    Play(0.2);
    m_CFactory.Destroy(m_pIModifier);
    m_pIModifier = nullptr;
    EXPECT_EQ(m_pCPlayer->GetState(), IKWTimeSource::kStopped);
    m_pCPlayer->SetTime(300);
    m_pCPlayer->Start();
    // 0.2 s × 44100 × 2 gives 17640 zero values. The clock still advances, from 300 to 500.
    EXPECT_EQ(FirstDifference(Play(0.2), std::vector<int16_t>(0.2 * 44100 * 2, 0)), -1);
    EXPECT_EQ(Time(), 500);
}

}  // namespace
