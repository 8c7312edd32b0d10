// The text-rendering module as the engine core and the other modules reach it.
// The core never links to the module: the module publishes its object with
// SetITextRendering when it is created and clears the slot when it is
// destroyed; a build without it leaves the slot null, and every caller tests
// it.
//
// Threading: the slot is written on the main thread during start and
// shut-down only; readers on other threads read it while it is stable.
//
//   if (ITextRendering* text = GetITextRendering())
//       text->DropCaches();
#pragma once

class ITextRendering
{
public:
    virtual ~ITextRendering() {}

    // Drops the module's cached font and text data (at shut-down).
    virtual void DropCaches() = 0;
};

ITextRendering* GetITextRendering();
void SetITextRendering(ITextRendering* value);
