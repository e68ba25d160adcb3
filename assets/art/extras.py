"""Screen pieces the scenes need beyond the first atlas: bubbles, popups, meters, props, the logo."""

def sprites():
    return {}
