// Sets up a unit's state that its hardware operations do not reach directly in a test: a copy of
// State(), changed, then restored whole, as a save state would be.
#pragma once

template <class TUnit, class TChange> void EditState(TUnit& unit, TChange change) {
    auto state = unit.State();
    change(state);
    unit.RestoreState(state);
}
