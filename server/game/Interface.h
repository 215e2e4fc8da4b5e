#pragma once
// The kind of a seat's player. Every decision about a seat reads the player's
// kind field; the kind name serves only the server's trace.

class Interface {
  public:
    virtual ~Interface() = default;
    virtual const char* GetKindName() const = 0;
};

class Ai : public Interface {
  public:
    const char* GetKindName() const override { return "ai"; }
};

class Human : public Interface {
  public:
    const char* GetKindName() const override { return "human"; }
};
