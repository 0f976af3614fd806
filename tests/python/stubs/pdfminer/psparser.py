class PSLiteral:
    """A literal name, as the outside package models it."""

    def __init__(self, name):
        self.name = name

    def __repr__(self):
        return "/%s" % (self.name,)

    def __eq__(self, other):
        return isinstance(other, PSLiteral) and self.name == other.name

    def __hash__(self):
        return hash(("PSLiteral", self.name))
