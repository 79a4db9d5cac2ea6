// Run by orvo_script_runner in a ctest: a global declaration and Date, as an interface script's onInit has them.
global g;
g = 5;
Console.print("global " + Globals.g);
Console.print("date " + Date.millisecondsToISO8601(0, true).substring(0, 4));
