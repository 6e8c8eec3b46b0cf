#pragma once

#include "Data/CKWArray.h"
#include "DemoSys/CKWComplex.h"
#include "Time/IKWTimeSource.h"
#include "Time/KWTime.h"

namespace Kabelwurm::DemoSys {

// The demo's sequencer: an overall interval and slots (tracks) of entries,
// each a complex with the interval during which it runs (start included, end
// excluded). The timeline does not own the complexes.
class CKWTimeLine : public CKWGenInterval<int> {
public:
    class Slot {
    public:
        struct _sEntry {
            CKWComplex* complex;
            CKWGenInterval<int> interval;
        };

        // Before the first entry that starts at or after the new start.
        void Insert(const CKWGenInterval<int>& interval, CKWComplex* complex);
        // "Index out of bounds" for an index beyond the entries.
        void Erase(unsigned int index);
        // The entry running at the time, or null.
        _sEntry* FindEntry(const CKWGenTimeValue<int>& time);

        unsigned int GetEntryCount() const { return m_CEntries.Size(); }
        _sEntry& GetEntry(unsigned int index) { return m_CEntries.At(index); }

    private:
        Data::CKWArray<_sEntry> m_CEntries;
        unsigned int m_uCursor = 0;
    };

    // The clock is the demo clock; it is stopped when running.
    explicit CKWTimeLine(Time::IKWTimeSource* clock);

    // Six empty slots (or as many as the timeline had room for), the interval
    // 0 to 10000, the clock stopped.
    void Clear();
    void SetSlotCount(unsigned int count);
    unsigned int GetSlotCount() const { return m_CSlots.Size(); }
    // "Index out of bounds" for a slot beyond the slots.
    Slot& GetSlot(unsigned int index) { return m_CSlots.At(index); }

    // The editor's placing, moving and removing of entries. Positions outside
    // the timeline throw "Index out of bounds" and change nothing.
    void InsertItem(unsigned int slot, const CKWGenInterval<int>& interval, CKWComplex* complex);
    void EraseItem(unsigned int slot, unsigned int item);
    void UpdateItem(unsigned int item, unsigned int slot, const CKWGenInterval<int>& interval);
    void MoveItem(unsigned int item, unsigned int slot, unsigned int newSlot, const CKWGenInterval<int>& interval);
    // Every entry that ran the old complex runs the replacement.
    void ReplaceComplex(CKWComplex* old, CKWComplex* replacement);

    // Runs, in every slot, the complex whose entry holds the time.
    void Render(const CKWGenTimeValue<int>& time, bool modifiersOnly);

private:
    void ResetInterval();

    Data::CKWArray<Slot> m_CSlots;
    Time::IKWTimeSource* m_pIClock;
};

}  // namespace Kabelwurm::DemoSys
