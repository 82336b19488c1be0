// The action map and timed sequences with a fake sound source and a fake device: registration with
// the "app:" twin, firing order and times, no restart while running, the "app:" self-reference and
// the release of every sound exactly once.
#include <gtest/gtest.h>

#include "KolvarSoundSource.h"
#include "UIActionMap.h"
#include "UIActionSequence.h"
#include "UITestSupport.h"

namespace {

typedef std::vector<std::string> Lines;

// Logs "sound <name>" on every play and counts voice releases and deletions.
class CFakeSound : public IKolvarSoundSource {
public:
    // The deletion counter belongs to the test, not to the sound, so that it can still be read
    // after the sound is gone.
    CFakeSound(const char* n, Lines* l, int* deleted) : name(n), log(l), deletions(deleted) {}
    ~CFakeSound() override { ++*deletions; }
    int Play(int loop, unsigned int voice, unsigned int flags) override
    {
        // A sequence is expected to play with all three arguments zero; anything else adds a
        // suffix and fails the comparison of the log.
        log->push_back("sound " + name + (loop || voice || flags ? " with arguments" : ""));
        return 1;
    }
    void ReleaseVoices() override { ++voiceReleases; }
    int Update() override { return 1; }

    std::string name;
    Lines* log;
    int* deletions;
    int voiceReleases = 0;
};

// Passed to Record as its user pointer. Handlers keep only the pointer, so a Recorder must live as
// long as its handler can fire.
struct Recorder {
    Lines* log;
    const char* name;
};

// Logs which handler fired and for which sender, for example "trigger t from sender". A missing
// sender is written as "null" so that starts without a widget can be checked too.
int Record(CWidget* w, void* user)
{
    Recorder* r = (Recorder*)user;
    r->log->push_back(std::string("trigger ") + r->name + " from " + (w ? Narrow(w->GetName()) : "null"));
    return 1;
}

class Sequences : public ::testing::Test {
protected:
    Lines log;
    int deletions = 0;
    CFakeOwner owner;
    CUIActionSequenceList list;
    CUIActionMap map;
    CWidget sender;

    void SetUp() override
    {
        // The device logs into the same list as triggers and sounds, so a single comparison checks
        // the order across all three kinds.
        owner.device.log = &log;
        ASSERT_EQ(1, list.Init());
        ASSERT_EQ(1, map.SetSequenceList(&list));
        sender.Init(&owner, &owner.provider, R(0, 0, 1, 1));
        sender.SetName("sender");
    }
    void TearDown() override
    {
        // The sequences go before the sender, because a started sequence remembers its sender for
        // the triggers that fire later.
        list.DeleteAll();
        sender.Shutdown();
    }
    // Returns the log and empties it, so each check sees only what was added since the previous
    // one.
    Lines Take()
    {
        Lines out;
        out.swap(log);
        return out;
    }
};

}  // namespace

TEST(UIActionMap, RegisterLookupAndTheAppTwin)
{
    CUIActionMap map;
    // The null logs are never touched, as no handler is called in this test; only the user
    // pointers are compared.
    Recorder a{nullptr, "a"}, b{nullptr, "b"};
    WidgetEventHandler ha(Record, &a), hb(Record, &b);
    struct Case {
        const char* name;
        int alsoApp;
        int status;
        std::vector<const char*> present;
    } cases[] = {
        {"app:show", 0, 2, {}},
        {"app:show", 1, 1, {"app:show", "app:app:show"}},
        {"show", 0, 1, {"show"}},
        {"show", 1, 1, {"show", "app:show"}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty map, so the count equals exactly the names that the case
        // adds.
        map.Clear();
        EXPECT_EQ(c.status, map.Register(c.name, ha, c.alsoApp)) << c.name << " " << c.alsoApp;
        EXPECT_EQ((int)c.present.size(), map.GetCount()) << c.name;
        for (const char* name : c.present)
            EXPECT_EQ(&a, map.Lookup(name).user) << name;
    }
    // The map still holds "show" and its twin from the last case. Registering without the twin
    // replaces only the plain name, and "app:show" keeps the first handler.
    EXPECT_EQ(1, map.Register("show", hb, 0));
    EXPECT_EQ(&b, map.Lookup("show").user) << "a second registration replaces";
    EXPECT_EQ(&a, map.Lookup("app:show").user);
    EXPECT_TRUE(map.Lookup("Show").IsEmpty()) << "case counts";
    EXPECT_TRUE(map.Lookup("never").IsEmpty());
    EXPECT_EQ(nullptr, map.Lookup("never").user);
}

TEST_F(Sequences, EqualTimesFireTriggersThenSoundsThenVibrations)
{
    Recorder r{&log, "t"};
    CUIActionSequence* s = map.AddSequence("intro");
    ASSERT_NE(nullptr, s);
    s->SetOwner(&owner);
    // Added in the opposite order of how they must fire.
    EXPECT_EQ(1, s->AddVibration(0.5f, 0));
    EXPECT_EQ(1, s->AddSound(0.5f, new CFakeSound("s", &log, &deletions)));
    EXPECT_EQ(1, s->AddTrigger(0.5f, WidgetEventHandler(Record, &r)));
    // A trigger may lie before the start, unlike a vibration; it then fires during the start
    // itself.
    EXPECT_EQ(1, s->AddTrigger(-1.0f, WidgetEventHandler(Record, &r)));
    EXPECT_EQ(2, s->AddVibration(-0.1f, 0)) << "a vibration before the start is refused";
    EXPECT_EQ(2, s->AddTrigger(0.0f, WidgetEventHandler()));
    // The refused vibration was not stored.
    EXPECT_EQ(1, s->GetVibrationCount());
    s->Update(1.0f);
    EXPECT_TRUE(Take().empty()) << "a stopped sequence does nothing";

    // AddSequence registered the name in the map, so calling the looked-up action is what starts
    // the sequence.
    map.Lookup("intro").Call(&sender);
    EXPECT_EQ((Lines{"trigger t from sender"}), Take()) << "an entry before the start fires within the event";
    EXPECT_TRUE(s->IsRunning());
    list.UpdateAll(0.25f);
    // At 0.25 s nothing is due; the entry before the start must not fire again.
    EXPECT_TRUE(Take().empty());
    list.UpdateAll(0.25f);  // exactly 0.5
    EXPECT_EQ((Lines{"trigger t from sender", "sound s", "vibrate 0"}), Take());
    EXPECT_FALSE(s->IsRunning()) << "stops in the update in which the last entry fires";
    list.UpdateAll(1.0f);
    EXPECT_TRUE(Take().empty());

    // It can be started again once stopped; a start while running changes nothing.
    map.Lookup("intro").Call(nullptr);
    EXPECT_EQ((Lines{"trigger t from null"}), Take());
    list.UpdateAll(0.3f);
    // This call passes a sender, but the sequence is already running. The time stays at 0.3, and
    // the triggers below still report "null" from the first start.
    map.Lookup("intro").Call(&sender);
    EXPECT_FLOAT_EQ(0.3f, s->GetTime()) << "a running sequence is not restarted";
    list.UpdateAll(0.2f);
    // The entries are not used up by the first run: the same sound plays again.
    EXPECT_EQ((Lines{"trigger t from null", "sound s", "vibrate 0"}), Take());
}

TEST_F(Sequences, AnEmptySequenceStopsInItsStart)
{
    CUIActionSequence* s = map.AddSequence("empty");
    // With no entry left to wait for, the sequence starts and stops within this one call.
    map.Lookup("empty").Call(&sender);
    EXPECT_FALSE(s->IsRunning());
    EXPECT_NE(nullptr, map.AddSequence("app:x"));
    EXPECT_TRUE(map.Lookup("app:x").IsEmpty()) << "an \"app:\" sequence is kept in the list, unregistered";
    // Both sequences are in the list, including the unregistered one, so the list can still update
    // and delete it.
    EXPECT_EQ(2, list.GetCount());
    CUIActionMap loose;
    EXPECT_EQ(nullptr, loose.AddSequence("x")) << "no list to hold it";
}

TEST_F(Sequences, ASequenceNamedAfterAnAppActionCallsItOnceThroughApp)
{
    Recorder app{&log, "app"};
    ASSERT_EQ(1, map.Register("show_shop", WidgetEventHandler(Record, &app), 1));
    // The sequence takes over the plain name, while the "app:" twin registered above still leads
    // to the application's handler.
    CUIActionSequence* s = map.AddSequence("show_shop");
    s->SetOwner(&owner);
    // What the loader does for a trigger naming the sequence's own action.
    ASSERT_EQ(1, s->AddTrigger(0.0f, map.Lookup("app:show_shop")));
    // This lookup yields the sequence's own start. When the trigger fires the sequence is already
    // running, so the call does nothing, and the log below holds one line instead of an endless
    // chain.
    ASSERT_EQ(1, s->AddTrigger(0.0f, map.Lookup("show_shop")));  // its own start: must not recurse
    ASSERT_EQ(1, s->AddTrigger(0.1f, map.Lookup("app:show_shop")));
    map.Lookup("show_shop").Call(&sender);
    EXPECT_EQ((Lines{"trigger app from sender"}), Take());
    list.UpdateAll(0.1f);
    EXPECT_EQ((Lines{"trigger app from sender"}), Take());
    EXPECT_FALSE(s->IsRunning());
}

TEST_F(Sequences, EverySoundIsReleasedOnce)
{
    CUIActionSequence* s = map.AddSequence("sounds");
    s->SetOwner(&owner);
    CFakeSound* held = new CFakeSound("held", &log, &deletions);
    CFakeSound* shared = new CFakeSound("shared", &log, &deletions);
    CFakeSound* loose = new CFakeSound("loose", &log, &deletions);
    owner.provider.Hold(held);
    owner.provider.Hold(shared);
    // The count is now 2, so the sequence's release must leave one reference standing.
    owner.provider.AddRef(shared);  // someone else holds it too
    s->AddSound(0.0f, held);
    s->AddSound(0.0f, shared);
    s->AddSound(0.0f, loose);
    // This sequence is never started; its sound must be freed all the same when the list is
    // cleared.
    CUIActionSequence* orphan = map.AddSequence("orphan");  // no owner: its sound is freed here
    CFakeSound* own = new CFakeSound("own", &log, &deletions);
    orphan->AddSound(1.0f, own);
    map.Lookup("sounds").Call(&sender);
    EXPECT_EQ((Lines{"sound held", "sound shared", "sound loose"}), Take()) << "no loop, voice 0, no flags";

    list.DeleteAll();
    // The three calls are for held, shared and loose. The sound named own is missing from the
    // count because its sequence has no owner to lead to a provider.
    EXPECT_EQ(3, owner.provider.releaseCalls) << "each sound of the owned sequence offered once";
    EXPECT_EQ(0, owner.provider.RefsOf(held));
    EXPECT_EQ(1, owner.provider.RefsOf(shared));
    // Sounds the provider knows are left to it, so only loose and own are deleted by their
    // sequences.
    EXPECT_EQ(2, deletions) << "the provider did not know loose; own had no owner";
    EXPECT_EQ(0, list.GetCount());
    delete held;  // the fake provider frees nothing itself
    delete shared;
}
