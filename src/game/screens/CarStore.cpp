/*
 * Polls Gamedata each frame, so the label follows the purse without any change notification.
 */
#include "game/screens/CarStore.h"

#include "game/data/Gamedata.h"

namespace zt {

void CarStore::Describe(TypeBuilder<CarStore>& t) { t.Field("Gems", &CarStore::Gems).Required(); }

void CarStore::OnFrame() { Gems->SetNumber(Gamedata::Instance()->Gems); }

}  // namespace zt
