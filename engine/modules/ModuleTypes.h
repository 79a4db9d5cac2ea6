#pragma once

namespace orvo
{

/** Makes the module types of this area known to the factory tables of the containers below
    it, so that saved module trees and the add menus can create them.

    The front end calls it once at start-up, before it builds the instrument; further calls do
    nothing.
*/
void registerModuleTypes();

} // namespace orvo
